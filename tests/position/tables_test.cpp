// The attack, mask and rotated lookup tables, checked against values worked out by hand and
// against a plain ray walk over random occupancies.
#include "tests/support/support.h"

#include <algorithm>
#include <bit>
#include <random>

namespace {

Bitboard bitOf(Square s) { return Bitboard(1) << (63 - s); }
Square   at(int row, int file) { return 8 * row + file; }

Bitboard squaresOf(std::initializer_list<Square> squares) {
    Bitboard b = 0;
    for (Square s : squares) b |= bitOf(s);
    return b;
}

// Diagonal length and packed start, written out as in the packing's definition.
int diagonalLength(int d) { return d <= 7 ? d + 1 : 15 - d; }
int diagonalStart(int d) {
    static constexpr int starts[15] = { 0, 1, 3, 6, 10, 15, 21, 28, 36, 43, 49, 54, 58, 61, 63 };
    return starts[d];
}

// The three packings, bit by bit from their definitions, independent of the engine's code.
Bitboard referenceRot90(Bitboard b) {
    Bitboard result = 0;
    for (Square s = 0; s < 64; ++s)
        if (b & bitOf(s)) result |= Bitboard(1) << (8 * fileOf(s) + 7 - rowOf(s));
    return result;
}
Bitboard referenceA1H8(Bitboard b) {
    Bitboard result = 0;
    for (Square s = 0; s < 64; ++s) {
        if (!(b & bitOf(s))) continue;
        const int d = rowOf(s) + fileOf(s);
        const int i = fileOf(s) - std::max(0, d - 7);
        result |= Bitboard(1) << (63 - (diagonalStart(d) + i));
    }
    return result;
}
Bitboard referenceA8H1(Bitboard b) {
    Bitboard result = 0;
    for (Square s = 0; s < 64; ++s) {
        if (!(b & bitOf(s))) continue;
        const int e = rowOf(s) - fileOf(s) + 7;
        const int i = rowOf(s) - std::max(0, e - 7);
        result |= Bitboard(1) << (63 - (diagonalStart(e) + i));
    }
    return result;
}

// Squares reached from s in the given directions, up to and including the first occupied one.
Bitboard rayWalk(Square s, Bitboard occ, const int (*directions)[2]) {
    Bitboard result = 0;
    for (int d = 0; d < 4; ++d) {
        int r = rowOf(s) + directions[d][0], f = fileOf(s) + directions[d][1];
        for (; r >= 0 && r < 8 && f >= 0 && f < 8; r += directions[d][0], f += directions[d][1]) {
            result |= bitOf(at(r, f));
            if (occ & bitOf(at(r, f))) break;
        }
    }
    return result;
}
constexpr int straightLines[4][2] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } };
constexpr int diagonalLines[4][2] = { { -1, -1 }, { -1, 1 }, { 1, -1 }, { 1, 1 } };

void setOccupancy(Bitboard occ) {
    occupied      = occ;
    occupiedRot90 = referenceRot90(occ);
    occupiedA1H8  = referenceA1H8(occ);
    occupiedA8H1  = referenceA8H1(occ);
}

class Tables : public ::testing::Test {
protected:
    void SetUp() override { prepareTables(); }
    // The slider tests overwrite the occupancy boards; leave a real position behind.
    void TearDown() override { setUp("4k3/8/8/8/8/8/8/4K3 w - -"); }
};

} // namespace

TEST_F(Tables, SquareZeroIsTheTopBitAndSquare63TheBottomBit) {
    EXPECT_EQ(squareMask[0], 0x8000000000000000ull);
    EXPECT_EQ(squareMask[63], 1ull);
    for (Square s = 0; s < 64; ++s) EXPECT_EQ(squareMask[s], bitOf(s)) << s;
}

TEST_F(Tables, SliderTablesGiveTheHandWorkedValues) {
    // rank 8 from a8: empty line, then a blocker on b8 (bit 6 of the index = file b)
    EXPECT_EQ(rankAttacks[0][0], squaresOf({ 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ(rankAttacks[0][0x40], squaresOf({ 1 }));
    // e1 with a blocker on e2 (bit 1 of the file index = row 6)
    EXPECT_EQ(fileAttacks[60][2], squaresOf({ 52 }));
    // a8 on the long a8-h1 diagonal: full line stops at b7, empty line reaches h1
    EXPECT_EQ(a8h1Attacks[0][255], squaresOf({ 9 }));
    EXPECT_EQ(a8h1Attacks[0][0], squaresOf({ 9, 18, 27, 36, 45, 54, 63 }));
    // a8 is alone on its a1-h8 diagonal: nothing to attack there
    EXPECT_EQ(a1h8Attacks[0][0], 0ull);
}

TEST_F(Tables, DiagonalShiftsAndLengthMasksOfTheCorners) {
    struct Case {
        Square  s;
        uint8_t a1h8Shift, a1h8Mask, a8h1Shift, a8h1Mask;
    };
    // clang-format off
    const Case cases[] = {
        { 0,  63, 1,   28, 255 }, // a8
        { 7,  28, 255, 63, 1   }, // h8
        { 63, 0,  1,   28, 255 }, // h1
        { 56, 28, 255, 0,  1   }, // a1
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(a1h8Shift[c.s], c.a1h8Shift) << c.s;
        EXPECT_EQ(a1h8LengthMask[c.s], c.a1h8Mask) << c.s;
        EXPECT_EQ(a8h1Shift[c.s], c.a8h1Shift) << c.s;
        EXPECT_EQ(a8h1LengthMask[c.s], c.a8h1Mask) << c.s;
    }
    for (Square s = 0; s < 64; ++s) {
        const int d = rowOf(s) + fileOf(s), e = rowOf(s) - fileOf(s) + 7;
        EXPECT_EQ(a1h8Shift[s], 64 - diagonalStart(d) - diagonalLength(d)) << s;
        EXPECT_EQ(a1h8LengthMask[s], (1 << diagonalLength(d)) - 1) << s;
        EXPECT_EQ(a8h1Shift[s], 64 - diagonalStart(e) - diagonalLength(e)) << s;
        EXPECT_EQ(a8h1LengthMask[s], (1 << diagonalLength(e)) - 1) << s;
    }
}

TEST_F(Tables, LeaperAndPawnMasksGiveTheHandWorkedValues) {
    EXPECT_EQ(knightAttacks[0], squaresOf({ 17, 10 }));                        // a8: b6, c7
    EXPECT_EQ(kingAttacks[63], squaresOf({ 62, 54, 55 }));                     // h1: g1, g2, h2
    EXPECT_EQ(kingAttacks[36], squaresOf({ 27, 28, 29, 35, 37, 43, 44, 45 })); // e4
    EXPECT_EQ(whitePawnAttacks[52], squaresOf({ 43, 45 }));                    // e2: d3, f3
    EXPECT_EQ(blackPawnAttacks[8], squaresOf({ 17 }));                         // a7: b6 only
    Bitboard aAndBFilesRanks3To8 = 0;
    for (int row = 0; row <= 5; ++row) aAndBFilesRanks3To8 |= bitOf(at(row, 0)) | bitOf(at(row, 1));
    EXPECT_EQ(whitePassedMask[48], aAndBFilesRanks3To8); // a2
    for (int file = 0; file < 8; ++file) {
        EXPECT_EQ(whitePassedMask[at(0, file)], 0ull) << file;
        EXPECT_EQ(blackPassedMask[at(7, file)], 0ull) << file;
    }
    EXPECT_EQ(blackPassedMask[12],
        squaresOf({ 19, 20, 21, 27, 28, 29, 35, 36, 37, 43, 44, 45, 51, 52, 53, 59, 60,
            61 })); // e7: d-f files, ranks 6 to 1
    Bitboard gFile = 0;
    for (int row = 0; row < 8; ++row) gFile |= bitOf(at(row, 6));
    EXPECT_EQ(adjacentFiles[7], gFile); // h8: the g file alone
}

TEST_F(Tables, FirstSquareFindsTheSquareNearestH1) {
    EXPECT_EQ(firstSquare(squareMask[0] | squareMask[63]), 63);
    EXPECT_EQ(firstSquare(squareMask[0]), 0);
    EXPECT_EQ(firstSquare(0), 63);
    for (Square s = 0; s < 64; ++s) EXPECT_EQ(firstSquare(bitOf(s)), s);
    std::mt19937_64 random(7);
    for (int i = 0; i < 1000; ++i) {
        const Bitboard b = random() & random();
        if (!b) continue;
        EXPECT_EQ(firstSquare(b), 63 - std::countr_zero(b)) << std::hex << b;
    }
}

TEST_F(Tables, EnPassantMasksToggleTargetAndVictimTogether) {
    // e6 (20) is bit 8*4+7-2 = 37 of the file packing, e5 (28) bit 36
    EXPECT_EQ(epRot90[20], (Bitboard(1) << 37) | (Bitboard(1) << 36));
    for (Square t = 16; t < 24; ++t) {
        EXPECT_EQ(epRot90[t], referenceRot90(bitOf(t) | bitOf(t + 8))) << t;
        EXPECT_EQ(epA1H8[t], referenceA1H8(bitOf(t) | bitOf(t + 8))) << t;
        EXPECT_EQ(epA8H1[t], referenceA8H1(bitOf(t) | bitOf(t + 8))) << t;
    }
    for (Square t = 40; t < 48; ++t) {
        EXPECT_EQ(epRot90[t], referenceRot90(bitOf(t) | bitOf(t - 8))) << t;
        EXPECT_EQ(epA1H8[t], referenceA1H8(bitOf(t) | bitOf(t - 8))) << t;
        EXPECT_EQ(epA8H1[t], referenceA8H1(bitOf(t) | bitOf(t - 8))) << t;
    }
}

TEST_F(Tables, RotationsMatchTheirPackings) {
    // Corner anchors of the diagonal packings: a8 and h8 open them, h1 and a1 close them.
    EXPECT_EQ(rotateA1H8(bitOf(0)), Bitboard(1) << 63);
    EXPECT_EQ(rotateA1H8(bitOf(63)), 1ull);
    EXPECT_EQ(rotateA8H1(bitOf(7)), Bitboard(1) << 63);
    EXPECT_EQ(rotateA8H1(bitOf(56)), 1ull);
    EXPECT_EQ(rotate90(bitOf(56)), 1ull); // a1: file 0, row 7 -> bit 0
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(rot90Mask[s], referenceRot90(bitOf(s))) << s;
        EXPECT_EQ(a1h8Mask[s], referenceA1H8(bitOf(s))) << s;
        EXPECT_EQ(a8h1Mask[s], referenceA8H1(bitOf(s))) << s;
    }
    std::mt19937_64 random(11);
    for (int i = 0; i < 200; ++i) {
        const Bitboard b = random();
        EXPECT_EQ(rotate90(b), referenceRot90(b));
        EXPECT_EQ(rotateA1H8(b), referenceA1H8(b));
        EXPECT_EQ(rotateA8H1(b), referenceA8H1(b));
    }
}

TEST_F(Tables, SliderLookupsAgreeWithARayWalk) {
    std::mt19937_64 random(2024);
    for (int i = 0; i < 3000; ++i) {
        // sparse, medium and dense boards
        Bitboard occ = random();
        if (i % 3 == 0) occ &= random();
        if (i % 3 == 1) occ &= random() & random();
        setOccupancy(occ);
        for (Square s = 0; s < 64; ++s) {
            ASSERT_EQ(rookAttacks(s), rayWalk(s, occ, straightLines))
                << "square " << s << " occupancy " << std::hex << occ;
            ASSERT_EQ(bishopAttacks(s), rayWalk(s, occ, diagonalLines))
                << "square " << s << " occupancy " << std::hex << occ;
        }
    }
}

TEST_F(Tables, EmptyBoardAttacksAgreeWithARayWalk) {
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(rookAttacksEmpty[s], rayWalk(s, 0, straightLines)) << s;
        EXPECT_EQ(bishopAttacksEmpty[s], rayWalk(s, 0, diagonalLines)) << s;
        EXPECT_EQ(queenAttacksEmpty[s], rookAttacksEmpty[s] | bishopAttacksEmpty[s]) << s;
    }
}
