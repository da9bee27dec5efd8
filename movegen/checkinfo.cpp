// computeCheckInfo: who gives check, and the king's slider rays that the evasion generator needs.
#include "movegen/movegen.h"

void computeCheckInfo(CheckInfo& info) {
    const Color    S = Color(sideToMove), E = 1 - S;
    const Square   k            = kingSquare[S];
    const Bitboard queens       = pieceBB[pieceCode(queenKind, E)];
    const Bitboard rookMovers   = pieceBB[pieceCode(rookKind, E)] | queens;
    const Bitboard bishopMovers = pieceBB[pieceCode(bishopKind, E)] | queens;

    Bitboard checkers = 0;
    // The line masks only spare the lookups when no enemy slider can reach the king; the ray
    // fields are written exactly where a single slider check needs them.
    if (queenAttacksEmpty[k] & (rookMovers | bishopMovers)) {
        if (rookAttacksEmpty[k] & rookMovers) {
            info.rookRays = rookAttacks(k);
            checkers      = info.rookRays & rookMovers;
        }
        if (bishopAttacksEmpty[k] & bishopMovers) {
            if (!checkers) info.rookRays = 0;
            info.bishopRays = bishopAttacks(k);
            checkers |= info.bishopRays & bishopMovers;
        }
    }
    checkers |= knightAttacks[k] & pieceBB[pieceCode(knightKind, E)];
    checkers |= (S == white ? whitePawnAttacks[k] : blackPawnAttacks[k])
        & pieceBB[pieceCode(pawnKind, E)];
    info.checkers = checkers;
}
