// Check analysis, the three move generators with their ordering scores, and exchange scoring.
// Generators read the global position and write only the list they are given; they produce
// pseudo-legal moves (pins and attacked squares are tested after the move by leftInCheck).
// Engine thread during a search; the command thread only while the engine thread is idle.
#pragma once

#include "position/position.h"

// Fills info for the side to move: checkers exactly; the ray fields only where a single slider
// check needs them (see CheckInfo). Inline: every node asks it once, and out of line the call
// and its register saves took about a tenth of its instructions.
inline void computeCheckInfo(CheckInfo& info) {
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

// Each generator writes from `list` on and returns the entry behind the last one it wrote.
MoveEntry* generateMoves(MoveEntry* list);    // all moves, not in check
MoveEntry* generateCaptures(MoveEntry* list); // quiescence: captures, queen steps
MoveEntry* generateEvasions(MoveEntry* list, const CheckInfo& info); // replies to a check

// The search reaches the generators through one table, indexed by 2 * kind + sideToMove.
using Generator = MoveEntry* (*)(MoveEntry* list, const CheckInfo& info);
enum GeneratorKind { allMovesGenerator = 0, capturesGenerator = 1, evasionsGenerator = 2 };
extern const Generator moveGenerators[6];

// The list the search would get here: evasions when in check, else `kind`'s generator.
MoveEntry* generateFor(GeneratorKind kind, MoveEntry* list, const CheckInfo& info);
// Whether the all-moves generator, out of check, lists m as a quiet move or a capture: a move of
// another kind is false, whether listed or not. So that the search may try a move it already
// knows (the table's) before it generates the list.
bool listsOrdinaryMove(Move m);
// The moves generateFor(allMovesGenerator, ...) gives, the same ones in the same order, with every
// score 0 and no exchange worked out: for perft, which counts moves and never orders them.
MoveEntry* generateUnscored(MoveEntry* list, const CheckInfo& info);

// Ordering values of the pieces, by piece code; not the material units of pieceValue. The king's is
// far above every other piece's: no exchange may give it up.
constexpr int16_t kingExchangeValue = 2000;
constexpr int16_t exchangeValue[13]
    = { 0, pawnValue, pawnValue, knightValue, knightValue, bishopValue, bishopValue, rookValue,
          rookValue, queenValue, queenValue, kingExchangeValue, kingExchangeValue };

// Static exchange on `to` for piece p moving from `from`, as an ordering score (see exchange.cpp).
// rooksQueens and bishopsQueens are all such pieces of both colours.
int16_t exchangeScore(
    PieceCode p, Square from, Square to, Bitboard rooksQueens, Bitboard bishopsQueens);
// The same exchange worked out step by step, without exchangeScore's shortcut for a square an
// enemy pawn or knight guards; the tests hold the shortcut to it.
int16_t exchangeInFull(
    PieceCode p, Square from, Square to, Bitboard rooksQueens, Bitboard bishopsQueens);

// A capture that loses less than this, in exchangeValue units, still counts as a fair one: a
// piece capture is scored by value unless the victim is worth that much less than the attacker.
constexpr int exchangeMargin = 50;

// Ordering bands shared by the generators, highest first. Captures scored by value sit just
// around captureBase (victim less attacker; a pawn's captures from pawnCaptureBase, by the victim
// alone), and so do the exchanges that win or lose less than exchangeMargin. The quiescence search
// tries nothing below quiescenceScoreFloor. Quiet moves, and with them the losing exchanges, lie
// near quietScore; castling a little above it so that history order keeps a small bias for it.
constexpr int16_t captureBase          = -9500;
constexpr int16_t pawnCaptureBase      = -9600;
constexpr int16_t enPassantScore       = captureBase;
constexpr int16_t quiescenceScoreFloor = -10000;
constexpr int16_t castleShortScore     = -29000;
constexpr int16_t castleLongScore      = -29500;
constexpr int16_t quietScore           = -30000;
// Queen promotions rank with the good captures, under-promotions below the quiet moves.
constexpr int16_t promotionScores[4] = { -9401, -30005, -30025, -30050 }; // Q, N, R, B
