// Searches that keep their root outside the table, in-process: several lines and chosen root
// moves. Their results must never reach the root's table entry, where a later search of the same
// position, with every move, would take a restricted or second-best value for its own.
#include "search/search.h"
#include "tests/support/support.h"

#include <set>

namespace {

// White's queen hangs to the rook's capture; every other move loses the exchange.
constexpr char hangingQueenFen[] = "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1";

Move move(const char* text) { return textToMove(text); }

RootMoveChoice choiceOf(std::initializer_list<const char*> moves) {
    RootMoveChoice choice;
    for (const char* m : moves) choice.moves[choice.count++] = move(m);
    return choice;
}

// One search with several lines and chosen moves.
SearchOutcome searchWith(
    int lines, std::initializer_list<const char*> moves, int depth, uint64_t nodes = 0) {
    SearchJob job;
    job.lines     = lines;
    job.rootMoves = choiceOf(moves);
    job.depth     = depth;
    job.nodes     = nodes;
    return searchInProcess(job);
}

TEST(RootChoice, ChosenMovesAreSearchedAndTheTableRootIsLeftAlone) {
    ASSERT_TRUE(setUp(hangingQueenFen));
    const SearchOutcome restricted = searchWith(1, { "e1e2", "e1f2" }, 5);
    EXPECT_TRUE(restricted.move == move("e1e2") || restricted.move == move("e1f2"));
    EXPECT_LT(restricted.score, 0);
    // Nothing of the restricted search is the root's: the plain search finds the capture as if
    // from scratch, with its winning value.
    EXPECT_EQ(ttProbe(), nullptr);
    const SearchOutcome plain = searchInProcess(5);
    EXPECT_EQ(plain.move, move("d1d5"));
    EXPECT_GT(plain.score, 500);
}

TEST(RootChoice, SeveralLinesComeBestFirstAtTheFrontOfTheRootList) {
    ASSERT_TRUE(setUp(hangingQueenFen));
    EXPECT_EQ(searchWith(3, {}, 4).move, move("d1d5"));
    std::set<Move> distinct;
    for (int k = 0; k < 3; ++k) {
        distinct.insert(moveStack[k].move);
        EXPECT_TRUE(isLegalMove(moveStack[k].move));
        if (k > 0) {
            EXPECT_LE(moveStack[k].score, moveStack[k - 1].score);
        }
    }
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_EQ(ttProbe(), nullptr);
}

TEST(RootChoice, ChoiceWithoutALegalMoveSearchesEveryMove) {
    ASSERT_TRUE(setUp(hangingQueenFen));
    // A black move and a square pair no piece can travel: neither is a move here.
    EXPECT_EQ(searchWith(1, { "d5d1", "a2a4" }, 4).move, move("d1d5"));
    EXPECT_TRUE(isChosenRootMove(choiceOf({ "d5d1", "a2a4" }), move("e1f1")));
}

TEST(RootChoice, StoppedBeforeAnyLineAnswersWithAChosenMove) {
    ASSERT_TRUE(setUp(hangingQueenFen));
    // One node: the search stops inside its first iteration.
    EXPECT_EQ(searchWith(2, { "e1f1" }, 5, 1).move, move("e1f1"));
    EXPECT_FALSE(isChosenRootMove(choiceOf({ "e1f1" }), move("d1d5")));
}

// A root without a legal move has no line to walk: the answer is its marker, and the position
// stays as it was.
TEST(RootChoice, SeveralLinesOfARootWithoutMovesGiveItsMarker) {
    struct Case {
        const char* fen;
        Move        marker;
    };
    const Case cases[] = {
        { "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", stalemateMarker },
        { "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", matedMarker },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(c.fen));
        const std::string before = positionFen();
        EXPECT_EQ(searchWith(3, {}, 4).move, c.marker) << c.fen;
        EXPECT_EQ(positionFen(), before) << c.fen;
    }
}

} // namespace
