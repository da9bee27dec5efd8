// The engine thread's hand-overs: stop while idle, a search with no budget, a search that ends by
// itself, and quit. Small on purpose: these also run under ThreadSanitizer.
#include "engine/engine.h"
#include "frontend/frontend.h"
#include "tests/support/support.h"

#include <chrono>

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

    // After a search the thread waits at the end of its job; state 3 and a start send it back
    // to its idle loop, as the reply does.
    static void releaseAfterSearch() {
        engineState = waitState;
        startEngine(64);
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
    engineState                = thinkState;
    startEngine(64);
    EXPECT_EQ(depthLimit.load(), 63u);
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
    engineState = thinkState;
    startEngine(10);
    EXPECT_EQ(depthLimit.load(), 10u);
    // A mate in one ends the deepening after its first iteration.
    EXPECT_TRUE(waitEvent(stoppedSignal, 20000));
    finishSearch(0);
    EXPECT_EQ(moveText(bestMove), "d1d8");
    EXPECT_EQ(bestScore, mateInOne);
    releaseAfterSearch();
}

TEST_F(EngineThread, QuitEndsTheThread) {
    endEngineThread();
    EXPECT_FALSE(engineThread.joinable());
    EXPECT_EQ(engineState.load(), uint32_t(quitState));
}

} // namespace
