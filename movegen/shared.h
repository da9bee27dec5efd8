// Pieces the three generators share: pawn sets by colour and direction, promotions, capture scores.
// Private to this folder.
#pragma once

#include "eval/eval.h"
#include "movegen/movegen.h"

#include <cstdint>

constexpr Bitboard fileA = 0x8080808080808080ull;
constexpr Bitboard fileH = 0x0101010101010101ull;
constexpr Bitboard rank8 = 0xFF00000000000000ull;
constexpr Bitboard rank1 = 0x00000000000000FFull;
constexpr Bitboard rank3 = 0x0000000000FF0000ull;
constexpr Bitboard rank6 = 0x0000FF0000000000ull;

template <Color S> constexpr Bitboard lastRank() { return S == white ? rank8 : rank1; }
template <Color S> constexpr Bitboard thirdRank() { return S == white ? rank3 : rank6; }
// The square offset from a pawn's destination back to its origin, for a single step.
template <Color S> constexpr int stepBack() { return S == white ? 8 : -8; }
// One step forward: toward rank 8 (a left shift) for White, toward rank 1 for Black.
template <Color S> constexpr Bitboard pawnStep(Bitboard b) { return S == white ? b << 8 : b >> 8; }

enum CaptureDirection { towardA, towardH };

// The squares the pawns capture on in one direction, and the offset back to the capturing pawn.
template <Color S, CaptureDirection D> constexpr Bitboard pawnTargets(Bitboard pawns) {
    if constexpr (S == white)
        return D == towardA ? (pawns & ~fileA) << 9 : (pawns & ~fileH) << 7;
    else
        return D == towardA ? (pawns & ~fileA) >> 7 : (pawns & ~fileH) >> 9;
}
template <Color S, CaptureDirection D> constexpr int captureBack() {
    if constexpr (S == white)
        return D == towardA ? 9 : 7;
    else
        return D == towardA ? -7 : -9;
}

// Whether a generator scores its moves. Perft counts moves and never orders them: unscored, it
// gets the same moves in the same order with every score 0, and no exchange is worked out.
enum Scoring : bool { unscored = false, scored = true };

// The evasion generator for the side to move, in either form (evasions.cpp has both).
template <Scoring Sc> MoveEntry* sideToMoveEvasions(MoveEntry* list, const CheckInfo& info);

template <Scoring Sc>
inline MoveEntry* addPromotions(
    MoveEntry* list, Square from, Square to, MoveKind queenKind, int victimValue) {
    for (int i = 0; i < 4; ++i)
        *list++ = { int16_t(Sc ? victimValue + promotionScores[i] : 0),
            makeMoveCode(from, to, queenKind + i) };
    return list;
}

// Where exchanges land among the generators' bands: a king stepping onto a defended square lowest
// of all, losing exchanges from the quiet moves down, an even one just above them, and exchanges
// that win, or lose less than exchangeMargin, with the captures scored by value.
constexpr int kingIntoDefenceScore = -32767;
constexpr int losingExchangeBase   = quietScore;
constexpr int evenExchangeScore    = -29985;
constexpr int fairExchangeBase     = captureBase;

// The piece-square value an exchange shifts its score by, from the table of the material's band.
inline int exchangePst(PieceCode q, Square s) {
    return pstByPiece[q][materialBand(materialTotal)][s];
}

// No score: no exchange scores this low.
constexpr int16_t exchangeUnsettled = INT16_MIN;

// An enemy pawn, or else knight, guarding `to` is the first to take back, whatever the sliders
// hold, and a third of the bench's exchanges end with it: a king may not step there, and a piece
// that loses more than the margin to it is done. Their score, found before a slider is looked up,
// is the one exchangeInFull reaches; every other exchange is exchangeUnsettled here.
inline int16_t guardedExchange(PieceCode p, Square from, Square to) {
    const Color    E          = 1 - Color(sideToMove);
    const Bitboard pawnGuards = pieceBB[pieceCode(pawnKind, E)]
        & (E == white ? blackPawnAttacks[to] : whitePawnAttacks[to]);
    const PieceCode guard = pawnGuards                          ? pieceCode(pawnKind, E)
        : knightAttacks[to] & pieceBB[pieceCode(knightKind, E)] ? pieceCode(knightKind, E)
                                                                : empty;
    if (guard == empty) return exchangeUnsettled;
    if (kindOf(p) == kingKind) return kingIntoDefenceScore;
    // A pawn never stops here: promoting or not, it risks no more than a pawn's worth.
    const int lead = exchangeValue[p] - exchangeValue[board[to]];
    if (lead - exchangeValue[guard] <= exchangeMargin) return exchangeUnsettled;
    return int16_t(losingExchangeBase + exchangeValue[guard] / 2 - lead + exchangePst(p, to)
        - exchangePst(p, from));
}

// A capture by a piece or king: by value when the victim is worth at least the attacker less
// exchangeMargin, else by exchange.
inline int16_t pieceCaptureScore(
    PieceCode mover, Square from, Square to, Bitboard rooksQueens, Bitboard bishopsQueens) {
    const int victim = exchangeValue[board[to]], attacker = exchangeValue[mover];
    if (victim >= attacker - exchangeMargin) return int16_t(captureBase + victim - attacker);
    const int16_t guarded = guardedExchange(mover, from, to);
    return guarded != exchangeUnsettled
        ? guarded
        : exchangeInFull(mover, from, to, rooksQueens, bishopsQueens);
}

// Pawn captures in one direction: en passant first, then captures onto the last rank (four
// promotions each), then the others. Every entry is kept, in every generator.
template <Color S, CaptureDirection D, Scoring Sc>
MoveEntry* pawnCaptures(MoveEntry* list, Bitboard pawns, Bitboard enemy) {
    const Bitboard targets = pawnTargets<S, D>(pawns);
    if (epSquare && (targets & squareMask[epSquare]))
        *list++ = { int16_t(Sc ? enPassantScore : 0),
            makeMoveCode(epSquare + captureBack<S, D>(), epSquare, enPassantKind) };
    for (Bitboard b = targets & enemy & lastRank<S>(); b; b &= b - 1) {
        const Square to = firstSquare(b);
        list = addPromotions<Sc>(list, to + captureBack<S, D>(), to, capturePromoteQueenKind,
            Sc ? exchangeValue[board[to]] : 0);
    }
    for (Bitboard b = targets & enemy & ~lastRank<S>(); b; b &= b - 1) {
        const Square to = firstSquare(b);
        *list++         = { int16_t(Sc ? pawnCaptureBase + exchangeValue[board[to]] : 0),
                    makeMoveCode(to + captureBack<S, D>(), to, captureKind) };
    }
    return list;
}
