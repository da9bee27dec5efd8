// The EPD operation scan, the SAN reader, and the suite runner.
#include "epd/epd.h"
#include "frontend/frontend.h"
#include "tests/support/support.h"
#include "tools/tools.h"

#include <fstream>
#include <sstream>

namespace {

struct SanCase {
    const char* fen;
    const char* san;
    const char* expected; // coordinate text, or "" for no move
};

// The forms read: pawn steps (single or double), piece moves with an optional file or rank of
// origin, pawn captures, promotions (d8=Q or d8Q), castling with O or 0, and coordinate text; the
// signs x + # ! ? = are ignored.
TEST(ParseSan, ReadsStepsPieceMovesCastlingPromotionsAndCoordinates) {
    const SanCase cases[] = {
        { initialPositionText, "Nf3", "g1f3" },
        { initialPositionText, "e4", "e2e4" }, // e3 holds no pawn: a double step
        { initialPositionText, "e3", "e2e3" },
        { initialPositionText, "Qxf7+", "" }, // read as Qf7: the queen on d1 does not reach f7
        { initialPositionText, "e2e4", "e2e4" },
        { initialPositionText, "Ng1f3", "g1f3" },
        { initialPositionText, "O-O",
            "e1g1" }, // the right alone decides; the squares between are not looked at
        { "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O", "e1g1" },
        { "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "0-0", "e1g1" },
        { "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O-O", "e1c1" },
        { "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O", "e8g8" },
        { "r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "O-O", "" },
        { "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "Nd2", "" }, // two knights reach d2
        { "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "Nbd2", "b1d2" },
        { "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "N1d2", "b1d2" },
        { "4k3/8/8/3p4/4P3/8/8/4K3 w - -", "exd5", "e4d5" },
        { "k7/3P4/8/8/8/8/8/4K3 w - -", "d8=Q", "d7d8q" },
        { "k1r5/3P4/8/8/8/8/8/4K3 w - -", "dxc8=N",
            "d7c8n" },                                  // read with the step promotion's kind
        { "4k3/8/8/8/8/8/8/4K3 w - -", "Kh1", "e1h1" }, // from the king's square, always
        { "4k3/8/8/8/8/8/8/4K3 w - -", "e1", "" },      // nothing behind e1 on the board
        { "4k3/8/8/8/8/8/8/4K3 b - -", "e8", "" },
        { initialPositionText, "Zf3", "" },
        { initialPositionText, "toolongtext", "" },
    };
    for (const SanCase& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        const Move m = parseSan(c.san);
        EXPECT_EQ(m ? moveText(m) : "", c.expected) << c.san << " in " << c.fen;
    }
}

TEST(ParseSan, KindBitsFollowTheBoard) {
    ASSERT_TRUE(setUp("4k3/8/8/3p4/4P3/8/8/4K3 w - -"));
    EXPECT_EQ(moveKind(parseSan("exd5")), captureKind);
    ASSERT_TRUE(setUp("k1r5/3P4/8/8/8/8/8/4K3 w - -"));
    EXPECT_EQ(moveKind(parseSan("dxc8=Q")), promoteQueenKind); // a capture, read as a step
    ASSERT_TRUE(setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    EXPECT_EQ(moveKind(parseSan("O-O-O")), whiteCastleLongKind);
}

TEST(EpdOperations, BestAndAvoidMovesAreReadFromTheSetUpText) {
    ASSERT_TRUE(setUp(std::string(initialPositionText) + " bm Nf3; id \"x\";"));
    EXPECT_EQ(moveText(bestMoveTarget), "g1f3");
    EXPECT_EQ(avoidMove, 0);
    ASSERT_TRUE(setUp(std::string(initialPositionText) + " am e4;"));
    EXPECT_EQ(moveText(avoidMove), "e2e4");
    EXPECT_EQ(bestMoveTarget, 0);
}

TEST(EpdOperations, OnlyATerminatedFirstOperationCounts) {
    // Runs to the end of the text without ';' or blank: ignored.
    ASSERT_TRUE(setUp(std::string(initialPositionText) + " bm Nf3"));
    EXPECT_EQ(bestMoveTarget, 0);
    // The first 'a' or 'b' after the fields is in the id, so the bm after it is never seen.
    ASSERT_TRUE(setUp(std::string(initialPositionText) + " id \"abc\"; bm Nf3;"));
    EXPECT_EQ(bestMoveTarget, 0);
    // An operand of ten characters is not an operation.
    ASSERT_TRUE(setUp(std::string(initialPositionText) + " bm Nf3xxxxxxx;"));
    EXPECT_EQ(bestMoveTarget, 0);
}

TEST(EpdOperations, UnreadableMoveRejectsTheSetUpAndKeepsThePosition) {
    ASSERT_TRUE(setUp("4k3/8/8/8/8/5N2/8/1N2K3 w - -"));
    const PositionState before = PositionState::capture();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(setUp("4k3/8/8/8/8/5N2/8/1N2K3 w - - bm Nd2;"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Warning cannot recognize move: Nd2\r\n");
    EXPECT_TRUE(PositionState::capture() == before);
}

TEST(EpdSuite, SolvesTrivialMatesAndCountsUnreadableOnes) {
    prepareTables();
    const std::string path = ::testing::TempDir() + "quelta_suite.epd";
    std::ofstream(path) << "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"back rank\";\n"
                           "7k/8/6K1/8/8/8/8/5Q2 w - - am Qf7; id \"no stalemate\";\n"
                           "4k3/8/8/8/8/5N2/8/1N2K3 w - - bm Nd2; id \"ambiguous\";\n";
    std::ostringstream out, err;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(runTool({ "epd", path, "--ms", "100" }, out, err), 0) << err.str();
    ::testing::internal::GetCapturedStdout();
    const std::string text = out.str();
    EXPECT_NE(text.find("found d1d8 bm d1d8 solved"), std::string::npos) << text;
    EXPECT_NE(text.find("ambiguous: no readable bm/am operation: unsolved"), std::string::npos)
        << text;
    EXPECT_NE(text.find("solved 2 of 3"), std::string::npos) << text;
}

} // namespace
