// The piece-square tables and their selection by the material left on the board.
#include "eval/eval.h"
#include "tests/support/support.h"

#include <string>

namespace {

// Pairs one of the engine's piece-square tables with a second, hand-written copy of its values, so
// that a changed entry on either side shows up as a difference. A table is checked only if it has
// a row in tableCases; a new one that is not added there goes unnoticed by the tests that loop
// over them.
struct TableCase {
    const char*    name;
    // Points at the engine's own array rather than at a copy, which also lets a test recognise a
    // table by its address.
    const int16_t* table;
    // Index 0 is a8, 7 is h8 and 63 is h1. More than 64 numbers would not compile, but a shorter
    // list would be filled up with zeros at the end, so a dropped number shows as a run of
    // mismatches from that square on.
    int16_t        values[64]; // as the board looks from White's side: a8..h8 first
};

// clang-format off
const TableCase tableCases[] = {
    { "kingPst1", kingPst1,
        {
              8,  12,  -4,  -6,  -6,  -4,  12,   8,
             -6, -10, -20, -25, -25, -20, -10,  -6,
            -12, -18, -25, -30, -30, -25, -18, -12,
            -15, -25, -30, -45, -45, -30, -25, -15,
            -15, -25, -30, -45, -45, -30, -25, -15,
            -12, -18, -25, -30, -30, -25, -18, -12,
             -6, -10, -20, -25, -25, -20, -10,  -6,
              8,  12,  -4,  -6,  -6,  -4,  12,   8,
        } },
    { "kingPst2", kingPst2,
        {
              4,   6,  -2,  -3,  -3,  -2,   6,   4,
             -3,  -5, -10, -15, -15, -10,  -5,  -3,
             -5,  -9, -12, -18, -18, -12,  -9,  -5,
             -8, -12, -18, -25, -25, -18, -12,  -8,
             -8, -12, -18, -25, -25, -18, -12,  -8,
             -5,  -9, -12, -18, -18, -12,  -9,  -5,
             -3,  -5, -10, -15, -15, -10,  -5,  -3,
              4,   6,  -2,  -3,  -3,  -2,   6,   4,
        } },
    { "kingPst3", kingPst3,
        {
             -8,  -6,  -4,  -2,  -2,  -4,  -6,  -8,
             -6,  -4,  -2,   0,   0,  -2,  -4,  -6,
             -4,  -2,   0,   2,   2,   0,  -2,  -4,
             -2,   0,   2,   4,   4,   2,   0,  -2,
             -2,   0,   2,   4,   4,   2,   0,  -2,
             -4,  -2,   0,   2,   2,   0,  -2,  -4,
             -6,  -4,  -2,   0,   0,  -2,  -4,  -6,
             -8,  -6,  -4,  -2,  -2,  -4,  -6,  -8,
        } },
    { "kingPst4", kingPst4,
        {
            -16, -12,  -8,  -4,  -4,  -8, -12, -16,
            -12,  -8,  -4,   0,   0,  -4,  -8, -12,
             -8,  -4,   0,   4,   4,   0,  -4,  -8,
             -4,   0,   4,   8,   8,   4,   0,  -4,
             -4,   0,   4,   8,   8,   4,   0,  -4,
             -8,  -4,   0,   4,   4,   0,  -4,  -8,
            -12,  -8,  -4,   0,   0,  -4,  -8, -12,
            -16, -12,  -8,  -4,  -4,  -8, -12, -16,
        } },
    { "pawnPst1", pawnPst1,
        {
             99,  99,  99,  99,  99,  99,  99,  99,
              8,  11,  13,  20,  20,  13,  11,   8,
              4,   5,   8,  16,  16,   8,   5,   4,
              1,   1,   4,  16,  16,   4,   1,   1,
              0,   0,   3,  12,  12,   3,   0,   0,
              0,  -1,   1,   2,   2,  -1,  -1,   0,
              0,   0,   0,  -9,  -9,   0,   0,   0,
              0,   0,   0,   0,   0,   0,   0,   0,
        } },
    { "pawnPst2", pawnPst2,
        {
             99,  99,  99,  99,  99,  99,  99,  99,
             19,  24,  28,  33,  33,  28,  24,  19,
              9,  10,  14,  20,  20,  14,  10,   9,
              3,   6,  10,  16,  16,  10,   6,   3,
              1,   4,   6,  14,  14,   6,   4,   1,
              0,   1,   0,   4,   4,   0,   1,   0,
              0,   0,   0,  -9,  -9,   0,   0,   0,
              0,   0,   0,   0,   0,   0,   0,   0,
        } },
    { "pawnPst3", pawnPst3,
        {
             99,  99,  99,  99,  99,  99,  99,  99,
             32,  34,  37,  39,  39,  37,  34,  32,
             20,  22,  25,  30,  30,  25,  22,  20,
             12,  15,  21,  24,  24,  21,  15,  12,
              6,   8,  17,  20,  20,  17,   8,   6,
              2,   3,   1,   4,   4,   1,   3,   2,
              0,   0,   0,  -9,  -9,   0,   0,   0,
              0,   0,   0,   0,   0,   0,   0,   0,
        } },
    { "pawnPst4", pawnPst4,
        {
             99,  99,  99,  99,  99,  99,  99,  99,
             42,  46,  50,  54,  54,  50,  46,  42,
             30,  34,  38,  42,  42,  38,  34,  30,
             18,  20,  24,  26,  26,  24,  20,  18,
              7,   9,  12,  15,  15,  12,   9,   7,
              1,   3,   1,   4,   4,   1,   3,   1,
              0,   0,   0,  -9,  -9,   0,   0,   0,
              0,   0,   0,   0,   0,   0,   0,   0,
        } },
    { "knightPst1", knightPst1,
        {
            -14, -11,  -6,  -4,  -4,  -6, -11, -14,
             -9,  -5,   0,   1,   1,   0,  -5,  -9,
             -4,   3,   8,   9,   9,   8,   3,  -4,
             -5,   5,   9,  13,  13,   9,   5,  -5,
             -6,   2,   9,  12,  12,   9,   2,  -6,
             -4,   1,  10,   9,   9,  10,   1,  -4,
            -10,  -6,  -1,   2,   2,  -1,  -6, -10,
            -20, -18, -12, -10, -10, -12, -18, -20,
        } },
    { "knightPst2", knightPst2,
        {
            -14, -11,  -6,  -4,  -4,  -6, -11, -14,
             -9,  -5,   0,   1,   1,   0,  -5,  -9,
             -4,   3,   8,   9,   9,   8,   3,  -4,
             -5,   5,   9,  13,  13,   9,   5,  -5,
             -6,   2,   9,  12,  12,   9,   2,  -6,
             -7,   0,   7,   9,   9,   7,   0,  -7,
            -10,  -6,  -1,   2,   2,  -1,  -6, -10,
            -15, -12,  -8,  -6,  -6,  -8, -12, -15,
        } },
    { "bishopPst1", bishopPst1,
        {
              0,   5,   5,   5,   5,   5,   5,   0,
              0,   2,   2,   2,   2,   2,   2,   0,
              2,   4,   7,   7,   7,   7,   4,   2,
              2,   6,   7,   8,   8,   7,   6,   2,
              0,   3,   8,   8,   8,   8,   3,   0,
              1,   3,   5,   4,   4,   5,   3,   1,
              2,  10,   3,   3,   3,   3,  10,   2,
            -15, -13, -14,  -9,  -9, -14, -13, -15,
        } },
    { "bishopPst2", bishopPst2,
        {
             -2,   4,   5,   5,   5,   5,   4,  -2,
              0,   2,   2,   2,   2,   2,   2,   0,
              2,   4,   7,   7,   7,   7,   4,   2,
              2,   5,   7,   8,   8,   7,   5,   2,
              1,   3,   5,   8,   8,   5,   3,   1,
              1,   3,   5,   5,   5,   5,   3,   1,
              2,   5,   3,   3,   3,   3,   5,   2,
             -5,  -4,  -4,  -2,  -2,  -4,  -4,  -5,
        } },
    { "rookPst1", rookPst1,
        {
              2,   4,   5,   6,   6,   5,   4,   2,
              7,   9,  11,  12,  12,  11,   9,   7,
             -1,   0,   4,   5,   5,   4,   0,  -1,
             -3,  -2,   3,   4,   4,   3,  -2,  -3,
             -4,  -3,   2,   3,   3,   2,  -3,  -4,
             -4,  -3,   2,   3,   3,   2,  -3,  -4,
             -6,  -2,   2,   3,   3,   2,  -2,  -6,
            -10,  -9,   0,   1,   1,   0,  -9, -10,
        } },
    { "rookPst2", rookPst2,
        {
              2,   4,   5,   6,   6,   5,   4,   2,
              7,   9,  11,  12,  12,  11,   9,   7,
             -1,   0,   4,   5,   5,   4,   0,  -1,
             -3,  -2,   3,   4,   4,   3,  -2,  -3,
             -4,  -3,   2,   3,   3,   2,  -3,  -4,
             -4,  -3,   2,   3,   3,   2,  -3,  -4,
             -6,  -2,   2,   3,   3,   2,  -2,  -6,
             -8,  -6,   0,   1,   1,   0,  -6,  -8,
        } },
    { "queenPst1", queenPst1,
        {
             -1,   0,   1,   2,   2,   1,   0,  -1,
              2,   4,   3,   3,   3,   3,   4,   2,
              1,   2,   2,   2,   2,   2,   2,   1,
              0,   1,   1,   1,   1,   1,   1,   0,
              0,   1,   1,   1,   1,   1,   1,   0,
             -1,   2,   1,   1,   1,   1,   2,  -1,
             -2,  -2,   0,   3,   3,   0,  -2,  -2,
             -4,  -3,   0,   9,   9,   0,  -3,  -4,
        } },
    { "queenPst2", queenPst2,
        {
             -1,   2,   3,   4,   4,   3,   2,  -1,
              6,   7,   8,   9,   9,   8,   7,   6,
              3,   4,   5,   6,   6,   5,   4,   3,
              1,   2,   4,   7,   7,   4,   2,   1,
              0,   1,   3,   5,   5,   3,   1,   0,
             -1,   0,   1,   3,   3,   1,   0,  -1,
             -2,  -2,   0,   0,   0,   0,  -2,  -2,
             -4,  -3,   0,   1,   1,   0,  -3,  -4,
        } },
};
// clang-format on

TEST(PieceSquareTables, HoldTheirValues) {
    // EXPECT rather than ASSERT lets the loops run on, so one run reports every differing square
    // of every listed table. The message turns the index back into a square: 42 gives 'a' + 2 and
    // '8' - 5, which is c3.
    for (const TableCase& c : tableCases)
        for (Square s = 0; s < 64; ++s)
            EXPECT_EQ(c.table[s], c.values[s])
                << c.name << " at " << char('a' + s % 8) << char('8' - s / 8);
}

// Mirrors each listed table left to right and counts the squares that differ from their mirror
// image. This pins the uneven c3/f3 pair of pawnPst1 as intended values: evening it out would
// change the scores of pawns on those squares and fail here.
TEST(PieceSquareTables, PawnPst1IsTheOnlyOneNotSymmetricLeftToRight) {
    // c3 holds 1 and f3 -1: a black pawn on c6 reads f3 under the half turn.
    EXPECT_EQ(pawnPst1[42], 1);
    EXPECT_EQ(pawnPst1[45], -1);
    for (const TableCase& c : tableCases) {
        // Starts again at zero for each table, so one table's count cannot hide in another's.
        int asymmetric = 0;
        // Flipping the low three bits of the index mirrors the file and keeps the rank: 42 (c3)
        // becomes 45 (f3), and 0 (a8) becomes 7 (h8). The loop visits both squares of a pair, so
        // each uneven pair adds two.
        for (Square s = 0; s < 64; ++s) asymmetric += c.table[s] != c.table[s ^ 7];
        // The one uneven pair is met once from c3 and once from f3, hence 2 and not 1. The
        // comparison with pawnPst1 is by address, not by contents.
        EXPECT_EQ(asymmetric, c.table == pawnPst1 ? 2 : 0) << c.name;
    }
}

// The material bands: the first tables from 71 up; knights, bishops, rooks and queens change once,
// at 70; kings at 70, 46 and 14; pawns at 70, 62 and 14.
const int16_t* bandTable(int kind, int m) {
    // Each chain of conditions is tried from the highest threshold down, so the first one reached
    // decides. With m = 62 a king passes 47 and reads kingPst2, while a pawn misses 63, passes 15
    // and reads pawnPst3.
    switch (kind) {
        case kingKind:
            return m >= 71 ? kingPst1 : m >= 47 ? kingPst2 : m >= 15 ? kingPst3 : kingPst4;
        case pawnKind:
            return m >= 71 ? pawnPst1 : m >= 63 ? pawnPst2 : m >= 15 ? pawnPst3 : pawnPst4;
        case knightKind:
            return m >= 71 ? knightPst1 : knightPst2;
        case bishopKind:
            return m >= 71 ? bishopPst1 : bishopPst2;
        case rookKind:
            return m >= 71 ? rookPst1 : rookPst2;
        // Takes whatever kind is not named above, so it is not a check that the kind is a queen.
        default:
            return m >= 71 ? queenPst1 : queenPst2;
    }
}

// Sweeps m from 0 to 127 and compares three ways to a table: the pstFor function, the pstSelection
// array by kind, and the pstByPiece array by coloured piece code. They have to agree, or code
// using one would score a piece differently from code using another.
TEST(PieceSquareTables, SelectionFollowsTheMaterialBands) {
    prepareTables();
    // Relies on the kinds being consecutive numbers from pawnKind up to kingKind.
    for (int kind = pawnKind; kind <= kingKind; ++kind)
        for (int m = 0; m <= 127; ++m) {
            // These are pointers, so the check is for the very same table; a copy with equal
            // values would fail. A failure prints addresses, which is why the message adds the
            // kind and m.
            EXPECT_EQ(pstFor(kind, m), bandTable(kind, m)) << "kind " << kind << " m " << m;
            EXPECT_EQ(pstSelection[kind][m], bandTable(kind, m)) << "kind " << kind << " m " << m;
            // Both colours of a kind share their kind's row.
            for (Color c : { black, white })
                EXPECT_EQ(pstByPiece[pieceCode(kind, c)][m], bandTable(kind, m))
                    << "code " << int(pieceCode(kind, c)) << " m " << m;
        }
}

// States the edges as literal rows, independent of bandTable, so a threshold moved both there and
// in the engine would still be caught here.
TEST(PieceSquareTables, BandEdges) {
    prepareTables();
    struct Edge {
        int            m;
        const int16_t* king;
        const int16_t* pawn;
        // Stands for the kinds that change only once; bishops, rooks and queens are left to the
        // full sweep above.
        const int16_t* knight;
    };
    // The rows come in pairs on either side of an edge, with 0 as the lower end. From 71 to 70 all
    // three columns change, from 63 to 62 only the pawn's, from 47 to 46 only the king's, and from
    // 15 to 14 the king's and the pawn's.
    const Edge edges[] = {
        { 71, kingPst1, pawnPst1, knightPst1 },
        { 70, kingPst2, pawnPst2, knightPst2 },
        { 63, kingPst2, pawnPst2, knightPst2 },
        { 62, kingPst2, pawnPst3, knightPst2 },
        { 47, kingPst2, pawnPst3, knightPst2 },
        { 46, kingPst3, pawnPst3, knightPst2 },
        { 15, kingPst3, pawnPst3, knightPst2 },
        { 14, kingPst4, pawnPst4, knightPst2 },
        { 0, kingPst4, pawnPst4, knightPst2 },
    };
    for (const Edge& e : edges) {
        EXPECT_EQ(pstFor(kingKind, e.m), e.king) << e.m;
        EXPECT_EQ(pstFor(pawnKind, e.m), e.pawn) << e.m;
        EXPECT_EQ(pstFor(knightKind, e.m), e.knight) << e.m;
    }
}

// Positions set up from text can hold more material than the tables cover: fifteen queens, a
// knight and two pawns make 15 * 9 + 3 + 2 = 140. Such a total has to be brought down to 127
// before it serves as an index, or the lookup would run past its row.
TEST(PieceSquareTables, MaterialAboveTheTablesReadsAsTheMost) {
    prepareTables();
    for (int kind = pawnKind; kind <= kingKind; ++kind)
        for (int m : { 128, 200, 1000, 65535 }) {
            // 128 is the first value past the end, and 65535 is the largest an unsigned 16-bit
            // number can hold. The band does not depend on the kind, so this line merely repeats
            // for each one.
            EXPECT_EQ(materialBand(m), 127);
            // The expected side is asked for 127 directly, which ties the result to the last
            // column of the sweep above.
            EXPECT_EQ(pstFor(kind, m), bandTable(kind, 127)) << "kind " << kind << " m " << m;
        }
}

} // namespace
