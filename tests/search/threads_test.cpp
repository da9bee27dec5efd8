// Several search threads on one table: the answer and its line are legal however the threads'
// entries mix, and the position each thread searched is left as it was. The table is made as small
// as it can be, so that the threads overwrite one another's entries all the time.
#include "engine/engine.h"
#include "tests/support/support.h"
#include "tools/tools.h"

namespace {

class SearchThreads : public ::testing::Test {
protected:
    void SetUp() override { prepareTables(); }
    void TearDown() override {
        setSearchThreads(1);
        endHelperThreads();
        ASSERT_TRUE(ttResize(ttDefaultMegabytes));
    }
    static constexpr size_t ttDefaultMegabytes  = ttBucketBytes << (defaultTtHalfBits + 1) >> 20;
    static constexpr size_t ttSmallestMegabytes = 1;
};

// Every move of the line must be legal where it is played.
bool lineIsLegal(const PrincipalVariation& pv) {
    int  made  = 0;
    bool legal = true;
    for (; made < pv.length && legal; ++made) {
        legal = isLegalMove(pv.moves[made]);
        if (!legal) break;
        saveUndo();
        makeMove(pv.moves[made]);
        ++currentPly;
    }
    while (made > 0) {
        --currentPly;
        unmakeMove(pv.moves[--made]);
    }
    return legal;
}

TEST_F(SearchThreads, HammeredSmallTableNeverYieldsAnIllegalMove) {
    constexpr int threads = 4;
    constexpr int depth   = 5;
    ASSERT_TRUE(ttResize(ttSmallestMegabytes));
    setSearchThreads(threads);
    // The table is kept between searches (no set-up clears it), so that every search meets the
    // entries of the other positions' threads as well.
    for (const std::string& fen : benchPositions) {
        ASSERT_TRUE(setUp(fen)) << fen;
        const PositionState before = PositionState::capture();
        const Move          move   = searchInProcess(depth).move;
        EXPECT_FALSE(helpersSearching()) << fen;
        EXPECT_TRUE(PositionState::capture() == before) << fen;
        // A root drawn by rule is not searched; a mated or stalemated one has no move.
        if (move == repetitionMarker) {
            EXPECT_NE(drawRule(2), DrawRule::none) << fen;
            continue;
        }
        if (moveKind(move) == markerKind) {
            EXPECT_EQ(move, firstLegalMove()) << fen;
            continue;
        }
        EXPECT_TRUE(isLegalMove(move)) << fen << ": " << moveText(move);
        PrincipalVariation pv;
        collectPv(pv, depth);
        EXPECT_TRUE(lineIsLegal(pv)) << fen;
    }
}

// Threads on the same root write the same buckets at once.
TEST_F(SearchThreads, ThreadsOnOneRootAgreeOnALegalAnswer) {
    ASSERT_TRUE(ttResize(ttSmallestMegabytes));
    setSearchThreads(3);
    for (int round = 0; round < 3; ++round) {
        // A fresh table each round: the last round's root entry would answer at once.
        ASSERT_TRUE(setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"));
        const SearchOutcome outcome = searchInProcess(5);
        EXPECT_TRUE(isLegalMove(outcome.move)) << moveText(outcome.move);
        EXPECT_GT(helperNodes(), 0u);
        EXPECT_GT(outcome.nodes, helperNodes()); // the main thread's nodes and theirs
    }
}

// A node limit is shared out among the threads: together they stop near it, not at a multiple.
TEST_F(SearchThreads, NodeLimitCountsEveryThread) {
    constexpr uint64_t limit = 200000;
    setSearchThreads(2);
    ASSERT_TRUE(setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"));
    const SearchOutcome outcome = searchInProcess(deepestIteration, limit);
    EXPECT_TRUE(isLegalMove(outcome.move));
    // Each thread stops at the first move boundary past its half, a little beyond it.
    EXPECT_GE(outcome.nodes, limit / 2);
    EXPECT_LT(outcome.nodes, limit + limit / 10);
    // The next search on one thread has the whole limit again, not the last search's share.
    setSearchThreads(1);
    ASSERT_TRUE(setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"));
    EXPECT_GE(searchInProcess(deepestIteration, limit).nodes, limit);
}

} // namespace
