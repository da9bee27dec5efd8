// applyGameMove: the game snapshot, the castling word after a castling game move, the cleared
// history counters, and a game far longer than the history array.
#include "frontend/frontend.h"
#include "search/search.h"
#include "tests/support/support.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char initialFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
bool           snapshotMatchesPosition() {
              return std::memcmp(gameBoard, board, sizeof board) == 0 && gameSideToMove == sideToMove
                  && gameEpSquare == epSquare && gameCastleRights == castleRights;
}

bool historyTableIsClear() {
    for (const auto& side : historyTable)
        if (std::any_of(std::begin(side), std::end(side), [](int32_t v) { return v != 0; }))
            return false;
    return true;
}

} // namespace

TEST(GameMove, ZeroMoveChangesNothing) {
    ASSERT_TRUE(setUp(initialFen));
    ASSERT_TRUE(applyGameMove(textToMove("e2e4")));
    const GameState before = GameState::capture();
    EXPECT_FALSE(applyGameMove(0));
    EXPECT_FALSE(applyGameMove(textToMove("1-0")));
    EXPECT_TRUE(GameState::capture() == before);
}

TEST(GameMove, TakesTheSnapshotAfterEachMove) {
    ASSERT_TRUE(setUp(initialFen));
    ASSERT_TRUE(applyGameMove(textToMove("e2e4")));
    EXPECT_EQ(historyTop, gameHistory + 1);
    EXPECT_TRUE(snapshotMatchesPosition());
    EXPECT_EQ(gameSideToMove, black);
    EXPECT_EQ(gameEpSquare, 44);
    EXPECT_EQ(positionFen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
    ASSERT_TRUE(applyGameMove(textToMove("d7d5")));
    EXPECT_TRUE(snapshotMatchesPosition());
    EXPECT_EQ(gameEpSquare, 19);
    // The snapshot now offers the en passant capture by text.
    EXPECT_EQ(textToMove("e4d5"), makeMoveCode(36, 27, captureKind));
    ASSERT_TRUE(applyGameMove(textToMove("e4e5")));
    ASSERT_TRUE(applyGameMove(textToMove("f7f5")));
    EXPECT_EQ(textToMove("e5f6"), makeMoveCode(28, 21, enPassantKind));
    ASSERT_TRUE(applyGameMove(textToMove("e5f6")));
    EXPECT_TRUE(snapshotMatchesPosition());
    EXPECT_EQ(gameBoard[29], empty); // the f5 pawn is gone
    EXPECT_EQ(gameBoard[21], whitePawn);
    EXPECT_EQ(materialTotal, 77);
    EXPECT_STREQ(positionInconsistency(), "");
}

TEST(GameMove, ClearsEveryHistoryCounter) {
    ASSERT_TRUE(setUp(initialFen));
    historyTable[black][0]    = 5;
    historyTable[white][4095] = -7;
    historyTable[white][1234] = 99;
    ASSERT_TRUE(applyGameMove(textToMove("g1f3")));
    EXPECT_TRUE(historyTableIsClear());
}

TEST(GameMove, CastlingAsAGameMoveLeavesOnlyTheCastledSideBit) {
    ASSERT_TRUE(setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    const Move castling = textToMove("e1g1");
    ASSERT_EQ(castling, makeMoveCode(60, 62, whiteCastleShortKind));
    ASSERT_TRUE(applyGameMove(castling));
    EXPECT_EQ(gameCastleRights & (1 | 2 | 4), 0);
    EXPECT_NE(gameCastleRights & 64, 0);
    EXPECT_EQ(gameCastleRights, 64 + 8 + 16);
    EXPECT_TRUE(snapshotMatchesPosition());
    EXPECT_EQ(positionFen(), "r3k2r/8/8/8/8/8/8/R4RK1 b kq -");
    // White's castling texts are ordinary king moves now; Black's are still castling.
    EXPECT_EQ(textToMove("e1g1"), makeMoveCode(60, 62, captureKind));
    EXPECT_EQ(textToMove("e1c1"), makeMoveCode(60, 58, quietKind));
    EXPECT_EQ(textToMove("e8c8"), makeMoveCode(4, 2, blackCastleLongKind));

    ASSERT_TRUE(applyGameMove(textToMove("e8c8")));
    EXPECT_EQ(gameCastleRights, 64 + 512);
    EXPECT_EQ(positionFen(), "2kr3r/8/8/8/8/8/8/R4RK1 w - -");
    EXPECT_EQ(textToMove("e8g8"), makeMoveCode(4, 6, quietKind));
    EXPECT_STREQ(positionInconsistency(), "");
}

// Knights shuffle between pawn moves, well past the size of gameHistory. At every ply the history
// must hold the count and the key, leave room for a search line, and find the repetitions that the
// shuffle makes: the position four plies back recurs, and eight plies back recurs twice.
TEST(GameMove, LongGameKeepsItsHistoryUsable) {
    ASSERT_TRUE(setUp(initialFen));
    const Move knightCycle[4] = {
        makeMoveCode(62, 45, quietKind), // Nf3
        makeMoveCode(6, 21, quietKind),  // Nf6
        makeMoveCode(45, 62, quietKind), // Ng1
        makeMoveCode(21, 6, quietKind),  // Ng8
    };
    constexpr int pawnFiles[7]  = { 0, 1, 2, 3, 4, 6, 7 };
    constexpr int shufflePlies  = 80; // keeps the count well below the fifty-move limit
    int           plies         = 0;
    int           sincePawnMove = 0;

    auto play = [&](Move m, bool pawnMove) {
        ASSERT_TRUE(applyGameMove(m));
        ++plies;
        sincePawnMove = pawnMove ? 0 : sincePawnMove + 1;
        ASSERT_LT(historyTop - gameHistory, gameHistorySize - plyStackSize - 1) << plies;
        ASSERT_EQ(historyTop->reversibleCount, sincePawnMove) << plies;
        ASSERT_STREQ(positionInconsistency(), "") << plies;
        ASSERT_EQ(drawTest(1), sincePawnMove >= 4) << plies;
        ASSERT_EQ(drawTest(2), sincePawnMove >= 8) << plies;
    };

    for (int block = 0; block < 14; ++block) {
        for (int i = 0; i < shufflePlies && !HasFatalFailure(); ++i)
            play(knightCycle[i % 4], false);
        const int file = pawnFiles[block % 7];
        const int step = block / 7; // first to rank 3 (6), then to rank 4 (5)
        play(makeMoveCode(48 + file - 8 * step, 40 + file - 8 * step, quietKind), true);
        play(makeMoveCode(8 + file + 8 * step, 16 + file + 8 * step, quietKind), true);
        if (HasFatalFailure()) return;
    }
    for (int i = 0; i < 8 && !HasFatalFailure(); ++i) play(knightCycle[i % 4], false);
    if (HasFatalFailure()) return;

    EXPECT_GT(plies, gameHistorySize + 100);
    EXPECT_TRUE(drawTest(2));
    EXPECT_EQ(materialTotal, 78);
    EXPECT_EQ(positionFen(), "rnbqkbnr/5p2/8/ppppp1pp/PPPPP1PP/8/5P2/RNBQKBNR w KQkq -");
}
