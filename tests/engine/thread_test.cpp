// The engine thread's hand-overs: stop while idle, a search with no budget, a search that ends by
// itself, and quit. Small on purpose: these also run under ThreadSanitizer.
#include "engine/engine.h"
#include "frontend/frontend.h"
#include "tests/support/support.h"

#include <chrono>
#include <thread>

namespace {

// The thread must have ended before the process exits, whichever tests ran.
class EngineThreadEnvironment : public ::testing::Environment {
public:
    void TearDown() override { endEngineThread(); }
};
[[maybe_unused]] ::testing::Environment* const engineEnvironment
    = ::testing::AddGlobalTestEnvironment(new EngineThreadEnvironment);

class EngineThread : public ::testing::Test {
protected:
    void SetUp() override {
        prepareTables();
        // Once per process, and again only after a test has ended the thread.
        if (!engineThread.joinable()) {
            engineState = waitState;
            createEngineSignals();
            startEngineThread();
        }
        stopEngine(); // returns once the thread is idle
        currentPly = plyStack;
    }

    // After a search the thread waits at the end of its job until it is sent back to its idle
    // loop, as the reply does.
    static void releaseAfterSearch() {
        returnToIdle();
        stopEngine();
    }
};

using Clock = std::chrono::steady_clock;

TEST_F(EngineThread, StopWhileIdleReturnsAtOnceInForceState) {
    engineState      = waitState;
    const auto start = Clock::now();
    stopEngine();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(engineState.load(), uint32_t(forceState));
    EXPECT_TRUE(stopSearch.load());
    // The idle signal is manual-reset: looking at it does not consume it.
    EXPECT_TRUE(waitEvent(stoppedSignal, 0));
    EXPECT_TRUE(waitEvent(stoppedSignal, 0));
}

TEST_F(EngineThread, ZeroBudgetSearchStillAnswersWithALegalMove) {
    ASSERT_TRUE(setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"));
    const PositionState before = PositionState::capture();
    startThinking();
    EXPECT_EQ(depthLimit.load(), uint32_t(noDepthLimit));
    EXPECT_FALSE(stopSearch.load());
    finishSearch(0);
    EXPECT_EQ(engineState.load(), uint32_t(forceState));
    EXPECT_TRUE(waitEvent(stoppedSignal, 0));
    EXPECT_TRUE(isLegalMove(bestMove)) << moveText(bestMove);
    EXPECT_TRUE(PositionState::capture() == before);
    releaseAfterSearch();
}

TEST_F(EngineThread, SearchThatEndsByItselfReleasesTheWaitEarly) {
    ASSERT_TRUE(setUp("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -"));
    startThinking(10);
    EXPECT_EQ(depthLimit.load(), 10u);
    // A mate in one ends the deepening after its first iteration.
    EXPECT_TRUE(waitEvent(stoppedSignal, 20000));
    finishSearch(0);
    EXPECT_EQ(moveText(bestMove), "d1d8");
    EXPECT_EQ(bestScore, mateInOne);
    releaseAfterSearch();
}

// The reply's hand-over, many times in a row without the book: after returnToIdle the engine
// thread must already wait in its idle loop, before the caller plays the move and starts the next
// search. A thread still on its way there could read the next search's state without consuming
// its start, and then run a second search on a position the command thread is changing.
TEST_F(EngineThread, ReplyHandOverLeavesTheThreadIdleBeforeTheNextMove) {
    static const char* const positions[]
        = { "7k/8/8/8/8/8/8/K5R1 w - -", "7k/8/8/8/8/8/8/K5R1 b - -" };
    // The thread dawdles before each look at its state, as a preempted thread would.
    engineThreadPause = [] { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
    for (int reply = 0; reply < 100; ++reply) {
        ASSERT_TRUE(setUp(positions[reply % 2]));
        startThinking(1);
        ASSERT_TRUE(waitEvent(stoppedSignal, 20000)) << reply;
        finishSearch(0);
        ASSERT_TRUE(isLegalMove(bestMove)) << reply;
        returnToIdle();
        ASSERT_TRUE(waitEvent(stoppedSignal, 0)) << "engine thread not idle after reply " << reply;
        EXPECT_EQ(engineState.load(), uint32_t(waitState));
    }
    engineThreadPause = nullptr;
    stopEngine();
}

TEST_F(EngineThread, QuitEndsTheThread) {
    endEngineThread();
    EXPECT_FALSE(engineThread.joinable());
    EXPECT_EQ(engineState.load(), uint32_t(quitState));
}

} // namespace
