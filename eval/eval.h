// Static evaluation and its piece-square tables. The tables are built once at start-up. Each thread
// has a pawn hash table of its own, written by evaluate; setPosition's clear empties the calling
// thread's at once and every other thread's before its next search.
#pragma once

#include "position/position.h"

using PieceSquareTable = int16_t[64];

// pstSelection[kind][m]: the table a piece kind uses with materialTotal m (0..127).
constexpr int         pstMaterialLimit = 127;
extern const int16_t* pstSelection[7][pstMaterialLimit + 1];
// By piece code: both colours of a kind share their kind's selection row.
extern const int16_t** pstByPiece[13];

// Fills pstSelection, then the piece-square weights whose sums the position keeps for evaluate.
void selectPieceSquareTables();
void preparePieceScores(); // the weights alone; selectPieceSquareTables calls it

// More material than the tables cover (composed set-ups with many queens) reads as the most.
inline int            materialBand(int m) { return m > pstMaterialLimit ? pstMaterialLimit : m; }
inline const int16_t* pstFor(int kind, int m) { return pstSelection[kind][materialBand(m)]; }

// The tables, exposed for tests and the eval tool.
extern const PieceSquareTable kingPst1, kingPst2, kingPst3, kingPst4;
extern const PieceSquareTable pawnPst1, pawnPst2, pawnPst3, pawnPst4;
extern const PieceSquareTable knightPst1, knightPst2, bishopPst1, bishopPst2;
extern const PieceSquareTable rookPst1, rookPst2, queenPst1, queenPst2;

// The score of the position for the side to move, clamped to +-evaluationLimit so that no
// composed position can reach the mate range.
constexpr int evaluationLimit = 8000;
Score         evaluate();

// The terms of the evaluation from White's point of view, for the eval tool.
struct EvaluationTerms {
    int kings, shelter, pawns, knights, bishops, rooks, queens;
    int total; // White's view, before the side-to-move turn and the clamp
};
EvaluationTerms evaluationTerms();

constexpr int                          pawnHashSize = 1 << 18;
extern constinit thread_local uint32_t pawnHashTable[pawnHashSize];
void                                   clearPawnHashTable();
// A search thread's first step: its table is emptied if a clear happened since it last looked.
void catchUpPawnHashTable();

// Starts loading the cache entry of the pawn structure with `key`, for a node that is about to
// evaluate it: the entry then arrives while the node does other work. Only a hint.
inline void fetchPawnEntry(uint32_t key) {
    const uint32_t* entry = &pawnHashTable[key & (pawnHashSize - 1)];
    __builtin_prefetch(entry);
    asm volatile("" : : "r"(entry)); // keeps the hint where a compiler would drop it
}
inline void fetchPawnEntry() { fetchPawnEntry(pawnKey); }
