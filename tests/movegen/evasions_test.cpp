// The check evasion generator: captures of the checker, blocks on the squares between a sliding
// checker and the king, king moves; only king moves in double check.
#include "tests/movegen/listing.h"
#include "tests/support/support.h"

namespace {

struct EvasionCase {
    const char* what;
    const char* fen;
    Listing     expected;
};

// clang-format off
const EvasionCase evasionCases[] = {
    { "double check by the a1 rook and the f3 knight: king moves only, onto the lines too",
      "4k3/8/8/8/8/5n2/8/r3K3 w - -",
      { "e1f1 -30000", "e1d1 -30000", "e1f2 -30000", "e1e2 -30000", "e1d2 -30000" } },
    { "rook check down the open e-file: knight blocks on e2 then e4, no king move to e2",
      "4r2k/8/8/8/8/2N5/8/4K3 w - -",
      { "c3e2 -30310", "c3e4 -30310", "e1f1 -30000", "e1d1 -30000", "e1f2 -30000", "e1d2 -30000" } },
    // The king's capture on d5 meets the c6 pawn: -32767.
    { "pawn check after d7-d5: en passant first, the king's capture among the king moves",
      "7k/8/2p5/3pP3/4K3/8/8/8 w - d6",
      { "e5d6 -9500", "e4d5 -32767", "e4f3 -30000", "e4e3 -30000", "e4d3 -30000", "e4f4 -30000",
        "e4d4 -30000", "e4f5 -30000" } },
    { "knight check from the last rank: both pawns take it with four promotions each",
      "2n5/1P1P4/3K4/8/8/8/8/7k w - -",
      { "b7c8q -9091", "b7c8n -29695", "b7c8r -29715", "b7c8b -29740",
        "d7c8q -9091", "d7c8n -29695", "d7c8r -29715", "d7c8b -29740",
        "d6e5 -30000", "d6d5 -30000", "d6c5 -30000", "d6e6 -30000", "d6c6 -30000", "d6e7 -30000",
        "d6c7 -30000" } },
    { "black: knight check from the first rank, the b2 pawn first",
      "7K/8/8/8/8/3k4/1p1p4/2N5 b - -",
      { "b2c1q -9091", "b2c1n -29695", "b2c1r -29715", "b2c1b -29740",
        "d2c1q -9091", "d2c1n -29695", "d2c1r -29715", "d2c1b -29740",
        "d3e2 -30000", "d3c2 -30000", "d3e3 -30000", "d3c3 -30000", "d3e4 -30000", "d3d4 -30000",
        "d3c4 -30000" } },
    // A checker on the mover's own first rank has no pawn square behind it on the board.
    { "knight check from White's first rank", "7k/8/8/8/8/8/4K3/6n1 w - -",
      { "e2f1 -30000", "e2e1 -30000", "e2d1 -30000", "e2f2 -30000", "e2d2 -30000", "e2f3 -30000",
        "e2e3 -30000", "e2d3 -30000" } },
    { "knight check from Black's first rank", "1N6/3k4/8/8/8/8/8/7K b - -",
      { "d7e6 -30000", "d7d6 -30000", "d7c6 -30000", "d7e7 -30000", "d7c7 -30000", "d7e8 -30000",
        "d7d8 -30000", "d7c8 -30000" } },
    { "rook check along White's first rank from h1", "7k/8/8/8/8/8/2P5/K6r w - -",
      { "a1b2 -30000", "a1a2 -30000" } },
    // m = 10: kingPst4 e1 -4, d2 0; the d2 pawn read at d2 in pawnPst4: -9. 100 + 4 - 9 - 9500.
    { "pawn check: the queen takes by value (100 - 10440), the king by exchange",
      "7k/8/8/Q7/8/8/3p4/4K3 w - -",
      { "a5d2 -10340", "e1d2 -9405", "e1f1 -30000", "e1d1 -30000", "e1f2 -30000", "e1e2 -30000" } },
    // Between the a5 bishop and the e1 king lie b4, c3 and d2. Pieces by kind, each capture before
    // its blocks; the pawns' double step before their single steps; d2 is no king move.
    { "bishop check: knight takes or blocks, rook blocks, then the pawns, then the king",
      "7k/8/8/b7/2N5/6R1/1PP5/4K3 w - -",
      { "c4a5 -9495", "c4d2 -30310", "g3c3 -30500", "b2b4 -30000", "c2c3 -30000", "e1f1 -30000",
        "e1d1 -30000", "e1f2 -30000", "e1e2 -30000" } },
};
// clang-format on

TEST(GenerateEvasions, MatchesTheWorkedOutLists) {
    for (const EvasionCase& c : evasionCases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        EXPECT_EQ(evasionsListing(), c.expected) << c.what << ": " << c.fen;
    }
}

} // namespace
