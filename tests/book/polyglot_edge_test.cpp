// The Polyglot key's en passant term at the edges of the board. Polyglot hashes the file of a
// double step only when a pawn of the side to move stands directly beside the pawn that made it.
// In the engine's numbering, a8 first, h5 and a4 are neighbouring squares, so a look at the square
// before or after a pawn on the a- or h-file finds one on the other side of the board.
#include "search/search.h"
#include "tests/support/support.h"
#include "tools/tools.h"

#include <string>

namespace {

// Polyglot's published random numbers for the en passant files a and h.
constexpr uint64_t enPassantFileA = 0x70CC73D90BC26E24ull;
constexpr uint64_t enPassantFileH = 0x67A34DAC4356550Bull;

std::string withoutEnPassant(const std::string& fen) {
    return fen.substr(0, fen.rfind(' ')) + " -";
}

TEST(PolyglotKey, EnPassantFileCountsOnlyBesideThePawnNotAcrossTheEdge) {
    struct Case {
        const char* before;     // the position before the double step
        const char* doubleStep; // the move
        const char* after;      // the position after it, with its en passant square
        uint64_t    term;       // what the en passant square adds to the key
    };
    // clang-format off
    const Case cases[] = {
        // A pawn on the other edge, one square away in the engine's numbering: nothing is added.
        {"4k3/7p/8/8/P7/8/8/4K3 b - -",  "h7h5", "4k3/8/8/7p/P7/8/8/4K3 w - h6",  0},
        {"4k3/8/8/7p/8/8/P7/4K3 w - -",  "a2a4", "4k3/8/8/7p/P7/8/8/4K3 b - a3",  0},
        {"4k3/p7/7P/8/8/8/8/4K3 b - -",  "a7a5", "4k3/8/7P/p7/8/8/8/4K3 w - a6",  0},
        {"4k3/8/8/8/8/p7/7P/4K3 w - -",  "h2h4", "4k3/8/8/8/7P/p7/8/4K3 b - h3",  0},
        // A pawn directly beside, on the board: the file is hashed.
        {"4k3/7p/8/6P1/8/8/8/4K3 b - -", "h7h5", "4k3/8/8/6Pp/8/8/8/4K3 w - h6",  enPassantFileH},
        {"4k3/8/8/8/1p6/8/P7/4K3 w - -", "a2a4", "4k3/8/8/8/Pp6/8/8/4K3 b - a3",  enPassantFileA},
        {"4k3/p7/8/1P6/8/8/8/4K3 b - -", "a7a5", "4k3/8/8/pP6/8/8/8/4K3 w - a6",  enPassantFileA},
        {"4k3/8/8/8/6p1/8/7P/4K3 w - -", "h2h4", "4k3/8/8/8/6pP/8/8/4K3 b - h3",  enPassantFileH},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(withoutEnPassant(c.after))) << c.after;
        const uint64_t plain = polyglotKey();

        // Set up with its en passant square, which the set-up must keep, or the case would
        // compare a position with itself.
        ASSERT_TRUE(setUp(c.after)) << c.after;
        ASSERT_NE(epSquare, 0) << c.after;
        EXPECT_EQ(polyglotKey() ^ plain, c.term) << c.after;

        // Reached by the double step itself.
        ASSERT_TRUE(setUp(c.before)) << c.before;
        const Move step = textToMove(c.doubleStep);
        ASSERT_TRUE(step && isLegalMove(step)) << c.before << " " << c.doubleStep;
        saveUndo();
        makeMove(step);
        ++currentPly;
        EXPECT_EQ(polyglotKey() ^ plain, c.term) << c.before << " " << c.doubleStep;
        --currentPly;
        unmakeMove(step);
    }
}

} // namespace
