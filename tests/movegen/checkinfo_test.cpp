// computeCheckInfo: the checkers, and the king's rook and bishop rays that the evasion generator
// reads to find the squares between a single sliding checker and the king.
#include "tests/movegen/listing.h"
#include "tests/support/support.h"

namespace {

// A value no real ray set has, to see whether a field was written.
constexpr Bitboard untouched = 0x0123456789ABCDEFull;

struct CheckInfoCase {
    const char* what;
    const char* fen;
    Bitboard    checkers;
    Bitboard    rookRays;   // untouched when the field is not to be written
    Bitboard    bishopRays; // likewise
};

const Bitboard e1RankAndEmptyFile = squaresOf(
    { "a1", "b1", "c1", "d1", "f1", "g1", "h1", "e2", "e3", "e4", "e5", "e6", "e7", "e8" });
const Bitboard e1DiagonalsToB4AndH4 = squaresOf({ "d2", "c3", "b4", "f2", "g3", "h4" });

// checkers holds every enemy piece that attacks the king. rookRays (the king's rook attacks) is
// written only when an enemy rook or queen stands on the king's rank or file, bishopRays only when
// an enemy bishop or queen stands on one of its diagonals; when the rank and file hold no checker
// and a diagonal holds such a slider, rookRays is cleared to 0.
TEST(ComputeCheckInfo, CheckersExactlyRaysOnlyWhereASliderSharesTheKingsLines) {
    const CheckInfoCase cases[] = {
        { "knight check, no slider on the king's lines: no ray written",
            "7k/8/8/8/8/3n4/8/4K3 w - -", squaresOf({ "d3" }), untouched, untouched },
        { "rook behind the king's own pawn: rays stop at the pawn, no checker",
            "4r2k/8/8/8/8/8/4P3/4K3 w - -", 0,
            squaresOf({ "a1", "b1", "c1", "d1", "f1", "g1", "h1", "e2" }), untouched },
        { "bishop check, a rook on the king's rank behind a knight: rookRays cleared again",
            "7k/8/8/8/1b6/8/8/4K1Nr w - -", squaresOf({ "b4" }), 0,
            squaresOf({ "d2", "c3", "b4", "f2", "g3", "h4" }) },
        { "queen check on a diagonal, a rook on the king's file behind a pawn: rookRays empty",
            "4r2k/8/8/8/7q/8/4P3/4K3 w - -", squaresOf({ "h4" }), 0,
            squaresOf({ "d2", "c3", "b4", "a5", "f2", "g3", "h4" }) },
        { "rook and bishop together: both checkers, both ray sets", "4r2k/8/8/8/1b6/8/8/4K3 w - -",
            squaresOf({ "e8", "b4" }), e1RankAndEmptyFile, e1DiagonalsToB4AndH4 },
        { "rook check along the first rank", "7k/8/8/8/8/8/8/r3K3 w - -", squaresOf({ "a1" }),
            e1RankAndEmptyFile, untouched },
        { "queen check on the file: rookRays hold the rank and the file",
            "4q2k/8/8/8/8/8/8/4K3 w - -", squaresOf({ "e8" }), e1RankAndEmptyFile, untouched },
        { "black king in check from a rook on e1", "4k3/8/8/8/8/8/8/4RK2 b - -",
            squaresOf({ "e1" }),
            squaresOf({ "a8", "b8", "c8", "d8", "f8", "g8", "h8", "e7", "e6", "e5", "e4", "e3",
                "e2", "e1" }),
            untouched },
        // Pawn checks come from the squares a pawn of the king's own colour would capture on.
        { "white king e4, black pawn d5", "7k/8/8/3p4/4K3/8/8/8 w - -", squaresOf({ "d5" }),
            untouched, untouched },
        { "white king e4, black pawn f5", "7k/8/8/5p2/4K3/8/8/8 w - -", squaresOf({ "f5" }),
            untouched, untouched },
        { "white king e4, black pawn d3 gives no check", "7k/8/8/8/4K3/3p4/8/8 w - -", 0, untouched,
            untouched },
        { "black king e5, white pawn d4", "7K/8/8/4k3/3P4/8/8/8 b - -", squaresOf({ "d4" }),
            untouched, untouched },
        { "black king e5, white pawn f4", "7K/8/8/4k3/5P2/8/8/8 b - -", squaresOf({ "f4" }),
            untouched, untouched },
        { "black king e5, white pawn d6 gives no check", "7K/8/3P4/4k3/8/8/8/8 b - -", 0, untouched,
            untouched },
    };
    for (const CheckInfoCase& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        CheckInfo info { untouched, untouched, untouched };
        computeCheckInfo(info);
        EXPECT_EQ(info.checkers, c.checkers) << c.what;
        EXPECT_EQ(info.rookRays, c.rookRays) << c.what;
        EXPECT_EQ(info.bishopRays, c.bishopRays) << c.what;
    }
}

} // namespace
