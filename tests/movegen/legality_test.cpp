// leftInCheck after makeMove, and isLegalMove for moves from outside the search: pins, king moves
// into attacks, castling from or across an attacked square, and en passant captures that open a
// line onto the own king.
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/movegen/listing.h"
#include "tests/support/support.h"

namespace {

struct LegalityCase {
    const char* what;
    const char* fen;
    const char* move;
    bool        legal;
};

// clang-format off
const LegalityCase legalityCases[] = {
    { "rook pinned on the e-file steps off it", "4r2k/8/8/8/8/8/4R3/4K3 w - -", "e2d2", false },
    { "rook pinned on the e-file moves along it", "4r2k/8/8/8/8/8/4R3/4K3 w - -", "e2e5", true },
    { "rook pinned on the e-file takes the pinner", "4r2k/8/8/8/8/8/4R3/4K3 w - -", "e2e8", true },
    { "bishop pinned on a diagonal moves along it", "7k/8/8/8/1b6/8/3B4/4K3 w - -", "d2c3", true },
    { "bishop pinned on a diagonal leaves it", "7k/8/8/8/1b6/8/3B4/4K3 w - -", "d2e3", false },
    { "white king onto a square a black pawn attacks", "7k/8/8/3p4/8/4K3/8/8 w - -", "e3e4", false },
    { "white king beside it, not attacked", "7k/8/8/3p4/8/4K3/8/8 w - -", "e3d4", true },
    { "black king onto a square a white pawn attacks", "8/8/4k3/8/3P4/8/8/7K b - -", "e6e5", false },
    { "black king beside it, not attacked", "8/8/4k3/8/3P4/8/8/7K b - -", "e6d5", true },
    { "king side across an f1 that a bishop attacks", "4k3/8/8/8/8/8/6b1/4K2R w K -", "e1g1", false },
    { "king side with only h1 attacked", "4k2r/8/8/8/8/8/8/4K2R w K -", "e1g1", true },
    { "queen side across an attacked d1", "3rk3/8/8/8/8/8/8/R3K3 w Q -", "e1c1", false },
    { "queen side onto an attacked c1", "2r1k3/8/8/8/8/8/8/R3K3 w Q -", "e1c1", false },
    { "queen side with only b1 attacked", "1r2k3/8/8/8/8/8/8/R3K3 w Q -", "e1c1", true },
    { "castling out of check", "k7/8/8/4r3/8/8/8/4K2R w K -", "e1g1", false },
    { "black king side across an attacked f8", "r3k2r/8/8/8/8/B7/8/4K3 b kq -", "e8g8", false },
    { "black queen side beside it", "r3k2r/8/8/8/8/B7/8/4K3 b kq -", "e8c8", true },
    { "en passant that opens the fifth rank", "8/8/8/KPp4r/8/8/8/7k w - c6", "b5c6", false },
    { "the pawn's step keeps the rank closed", "8/8/8/KPp4r/8/8/8/7k w - c6", "b5b6", true },
    { "en passant with nothing behind", "8/8/8/KPp5/8/8/8/7k w - c6", "b5c6", true },
    { "black en passant that opens a diagonal", "8/8/4k3/8/2pP4/8/B5K1/8 b - d3", "c4d3", false },
    { "en passant that opens a diagonal through the taken pawn", "8/5b2/8/3pP3/8/8/K7/7k w - d6", "e5d6", false },
};
// clang-format on

TEST(LeftInCheck, JudgesEachMoveAfterItIsMade) {
    for (const LegalityCase& c : legalityCases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        // The all-moves list, even in check: it is the one that holds castling.
        MoveEntry* const list = scratchList();
        MoveEntry* const end  = generateMoves(list);
        const Move       m    = findMove(list, end, c.move);
        ASSERT_NE(m, 0) << c.what << ": " << c.move << " is not generated";

        const PositionState before = PositionState::capture();
        const Color         mover  = Color(sideToMove);
        CheckInfo           info {};
        computeCheckInfo(info);
        saveUndo();
        makeMove(m);
        const PositionState after   = PositionState::capture();
        const bool          illegal = leftInCheck(m, mover);
        EXPECT_TRUE(PositionState::capture() == after)
            << c.what << ": the test changed the position";
        // The form that spares the attack test where it can must give the same answer.
        EXPECT_EQ(leftInCheck(m, mover, info), illegal) << c.what << ": with the check information";
        unmakeMove(m);
        EXPECT_EQ(!illegal, c.legal) << c.what << ": " << c.fen << " " << c.move;
        EXPECT_TRUE(PositionState::capture() == before) << c.what;

        EXPECT_EQ(isLegalMove(m), c.legal) << c.what << ": " << c.fen << " " << c.move;
        EXPECT_TRUE(PositionState::capture() == before) << c.what;
    }
}

TEST(IsLegalMove, RejectsMovesTheGeneratorsDoNotProduce) {
    ASSERT_TRUE(setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    EXPECT_FALSE(isLegalMove(0));
    EXPECT_FALSE(isLegalMove(makeMoveCode(squareAt("e1"), squareAt("e3"), quietKind)));
    // Castling written as a plain king move is not the castling code.
    EXPECT_FALSE(isLegalMove(makeMoveCode(squareAt("e1"), squareAt("g1"), quietKind)));
    EXPECT_TRUE(isLegalMove(makeMoveCode(squareAt("e1"), squareAt("g1"), whiteCastleShortKind)));
    // A kind-3 code is a result marker, never a move.
    EXPECT_FALSE(isLegalMove(makeMoveCode(squareAt("e1"), squareAt("f1"), markerKind)));
    // In check only the evasions count: castling is then no legal move.
    ASSERT_TRUE(setUp("4r1k1/8/8/8/8/8/8/R3K2R w KQ -"));
    EXPECT_FALSE(isLegalMove(makeMoveCode(squareAt("e1"), squareAt("g1"), whiteCastleShortKind)));
    EXPECT_TRUE(isLegalMove(makeMoveCode(squareAt("e1"), squareAt("f1"), quietKind)));
}

} // namespace
