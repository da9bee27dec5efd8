// The sixteen piece-square tables and their selection by the material left on the board.
// Each table reads as the board seen from White's side: the first row is rank 8 (a8..h8).
#include "eval/eval.h"

// clang-format off
const PieceSquareTable kingPst1 = {
      8,  12,  -4,  -6,  -6,  -4,  12,   8,
     -6, -10, -20, -25, -25, -20, -10,  -6,
    -12, -18, -25, -30, -30, -25, -18, -12,
    -15, -25, -30, -45, -45, -30, -25, -15,
    -15, -25, -30, -45, -45, -30, -25, -15,
    -12, -18, -25, -30, -30, -25, -18, -12,
     -6, -10, -20, -25, -25, -20, -10,  -6,
      8,  12,  -4,  -6,  -6,  -4,  12,   8,
};

const PieceSquareTable kingPst2 = {
      4,   6,  -2,  -3,  -3,  -2,   6,   4,
     -3,  -5, -10, -15, -15, -10,  -5,  -3,
     -5,  -9, -12, -18, -18, -12,  -9,  -5,
     -8, -12, -18, -25, -25, -18, -12,  -8,
     -8, -12, -18, -25, -25, -18, -12,  -8,
     -5,  -9, -12, -18, -18, -12,  -9,  -5,
     -3,  -5, -10, -15, -15, -10,  -5,  -3,
      4,   6,  -2,  -3,  -3,  -2,   6,   4,
};

const PieceSquareTable kingPst3 = {
     -8,  -6,  -4,  -2,  -2,  -4,  -6,  -8,
     -6,  -4,  -2,   0,   0,  -2,  -4,  -6,
     -4,  -2,   0,   2,   2,   0,  -2,  -4,
     -2,   0,   2,   4,   4,   2,   0,  -2,
     -2,   0,   2,   4,   4,   2,   0,  -2,
     -4,  -2,   0,   2,   2,   0,  -2,  -4,
     -6,  -4,  -2,   0,   0,  -2,  -4,  -6,
     -8,  -6,  -4,  -2,  -2,  -4,  -6,  -8,
};

const PieceSquareTable kingPst4 = {
    -16, -12,  -8,  -4,  -4,  -8, -12, -16,
    -12,  -8,  -4,   0,   0,  -4,  -8, -12,
     -8,  -4,   0,   4,   4,   0,  -4,  -8,
     -4,   0,   4,   8,   8,   4,   0,  -4,
     -4,   0,   4,   8,   8,   4,   0,  -4,
     -8,  -4,   0,   4,   4,   0,  -4,  -8,
    -12,  -8,  -4,   0,   0,  -4,  -8, -12,
    -16, -12,  -8,  -4,  -4,  -8, -12, -16,
};

const PieceSquareTable pawnPst1 = {
     99,  99,  99,  99,  99,  99,  99,  99,
      8,  11,  13,  20,  20,  13,  11,   8,
      4,   5,   8,  16,  16,   8,   5,   4,
      1,   1,   4,  16,  16,   4,   1,   1,
      0,   0,   3,  12,  12,   3,   0,   0,
      0,  -1,   1,   2,   2,  -1,  -1,   0,
      0,   0,   0,  -9,  -9,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};

const PieceSquareTable pawnPst2 = {
     99,  99,  99,  99,  99,  99,  99,  99,
     19,  24,  28,  33,  33,  28,  24,  19,
      9,  10,  14,  20,  20,  14,  10,   9,
      3,   6,  10,  16,  16,  10,   6,   3,
      1,   4,   6,  14,  14,   6,   4,   1,
      0,   1,   0,   4,   4,   0,   1,   0,
      0,   0,   0,  -9,  -9,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};

const PieceSquareTable pawnPst3 = {
     99,  99,  99,  99,  99,  99,  99,  99,
     32,  34,  37,  39,  39,  37,  34,  32,
     20,  22,  25,  30,  30,  25,  22,  20,
     12,  15,  21,  24,  24,  21,  15,  12,
      6,   8,  17,  20,  20,  17,   8,   6,
      2,   3,   1,   4,   4,   1,   3,   2,
      0,   0,   0,  -9,  -9,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};

const PieceSquareTable pawnPst4 = {
     99,  99,  99,  99,  99,  99,  99,  99,
     42,  46,  50,  54,  54,  50,  46,  42,
     30,  34,  38,  42,  42,  38,  34,  30,
     18,  20,  24,  26,  26,  24,  20,  18,
      7,   9,  12,  15,  15,  12,   9,   7,
      1,   3,   1,   4,   4,   1,   3,   1,
      0,   0,   0,  -9,  -9,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};

const PieceSquareTable knightPst1 = {
    -14, -11,  -6,  -4,  -4,  -6, -11, -14,
     -9,  -5,   0,   1,   1,   0,  -5,  -9,
     -4,   3,   8,   9,   9,   8,   3,  -4,
     -5,   5,   9,  13,  13,   9,   5,  -5,
     -6,   2,   9,  12,  12,   9,   2,  -6,
     -4,   1,  10,   9,   9,  10,   1,  -4,
    -10,  -6,  -1,   2,   2,  -1,  -6, -10,
    -20, -18, -12, -10, -10, -12, -18, -20,
};

const PieceSquareTable knightPst2 = {
    -14, -11,  -6,  -4,  -4,  -6, -11, -14,
     -9,  -5,   0,   1,   1,   0,  -5,  -9,
     -4,   3,   8,   9,   9,   8,   3,  -4,
     -5,   5,   9,  13,  13,   9,   5,  -5,
     -6,   2,   9,  12,  12,   9,   2,  -6,
     -7,   0,   7,   9,   9,   7,   0,  -7,
    -10,  -6,  -1,   2,   2,  -1,  -6, -10,
    -15, -12,  -8,  -6,  -6,  -8, -12, -15,
};

const PieceSquareTable bishopPst1 = {
      0,   5,   5,   5,   5,   5,   5,   0,
      0,   2,   2,   2,   2,   2,   2,   0,
      2,   4,   7,   7,   7,   7,   4,   2,
      2,   6,   7,   8,   8,   7,   6,   2,
      0,   3,   8,   8,   8,   8,   3,   0,
      1,   3,   5,   4,   4,   5,   3,   1,
      2,  10,   3,   3,   3,   3,  10,   2,
    -15, -13, -14,  -9,  -9, -14, -13, -15,
};

const PieceSquareTable bishopPst2 = {
     -2,   4,   5,   5,   5,   5,   4,  -2,
      0,   2,   2,   2,   2,   2,   2,   0,
      2,   4,   7,   7,   7,   7,   4,   2,
      2,   5,   7,   8,   8,   7,   5,   2,
      1,   3,   5,   8,   8,   5,   3,   1,
      1,   3,   5,   5,   5,   5,   3,   1,
      2,   5,   3,   3,   3,   3,   5,   2,
     -5,  -4,  -4,  -2,  -2,  -4,  -4,  -5,
};

const PieceSquareTable rookPst1 = {
      2,   4,   5,   6,   6,   5,   4,   2,
      7,   9,  11,  12,  12,  11,   9,   7,
     -1,   0,   4,   5,   5,   4,   0,  -1,
     -3,  -2,   3,   4,   4,   3,  -2,  -3,
     -4,  -3,   2,   3,   3,   2,  -3,  -4,
     -4,  -3,   2,   3,   3,   2,  -3,  -4,
     -6,  -2,   2,   3,   3,   2,  -2,  -6,
    -10,  -9,   0,   1,   1,   0,  -9, -10,
};

const PieceSquareTable rookPst2 = {
      2,   4,   5,   6,   6,   5,   4,   2,
      7,   9,  11,  12,  12,  11,   9,   7,
     -1,   0,   4,   5,   5,   4,   0,  -1,
     -3,  -2,   3,   4,   4,   3,  -2,  -3,
     -4,  -3,   2,   3,   3,   2,  -3,  -4,
     -4,  -3,   2,   3,   3,   2,  -3,  -4,
     -6,  -2,   2,   3,   3,   2,  -2,  -6,
     -8,  -6,   0,   1,   1,   0,  -6,  -8,
};

const PieceSquareTable queenPst1 = {
     -1,   0,   1,   2,   2,   1,   0,  -1,
      2,   4,   3,   3,   3,   3,   4,   2,
      1,   2,   2,   2,   2,   2,   2,   1,
      0,   1,   1,   1,   1,   1,   1,   0,
      0,   1,   1,   1,   1,   1,   1,   0,
     -1,   2,   1,   1,   1,   1,   2,  -1,
     -2,  -2,   0,   3,   3,   0,  -2,  -2,
     -4,  -3,   0,   9,   9,   0,  -3,  -4,
};

const PieceSquareTable queenPst2 = {
     -1,   2,   3,   4,   4,   3,   2,  -1,
      6,   7,   8,   9,   9,   8,   7,   6,
      3,   4,   5,   6,   6,   5,   4,   3,
      1,   2,   4,   7,   7,   4,   2,   1,
      0,   1,   3,   5,   5,   3,   1,   0,
     -1,   0,   1,   3,   3,   1,   0,  -1,
     -2,  -2,   0,   0,   0,   0,  -2,  -2,
     -4,  -3,   0,   1,   1,   0,  -3,  -4,
};
// clang-format on

const int16_t*  pstSelection[7][pstMaterialLimit + 1];
const int16_t** pstByPiece[13];

namespace {

struct MaterialBand {
    int                     lowest; // the band covers lowest .. the next band's lowest - 1
    const PieceSquareTable* king;
    const PieceSquareTable* pawn;
    const PieceSquareTable* pieces[4]; // knight, bishop, rook, queen
};

// Highest material first; the initial position's 78 units fall in the first band.
const MaterialBand bands[] = {
    { 71, &kingPst1, &pawnPst1, { &knightPst1, &bishopPst1, &rookPst1, &queenPst1 } },
    { 63, &kingPst2, &pawnPst2, { &knightPst2, &bishopPst2, &rookPst2, &queenPst2 } },
    { 47, &kingPst2, &pawnPst3, { &knightPst2, &bishopPst2, &rookPst2, &queenPst2 } },
    { 15, &kingPst3, &pawnPst3, { &knightPst2, &bishopPst2, &rookPst2, &queenPst2 } },
    { 0, &kingPst4, &pawnPst4, { &knightPst2, &bishopPst2, &rookPst2, &queenPst2 } },
};

} // namespace

void selectPieceSquareTables() {
    for (int m = 0; m <= pstMaterialLimit; ++m) {
        const MaterialBand* band = bands;
        while (m < band->lowest) ++band;
        pstSelection[kingKind][m] = *band->king;
        pstSelection[pawnKind][m] = *band->pawn;
        for (int kind = knightKind; kind <= queenKind; ++kind)
            pstSelection[kind][m] = *band->pieces[kind - knightKind];
    }
    pstByPiece[0] = nullptr;
    for (PieceCode code = whitePawn; code <= blackKing; ++code)
        pstByPiece[code] = pstSelection[kindOf(code)];
    preparePieceScores();
}
