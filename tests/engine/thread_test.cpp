// The engine thread's hand-overs and the engine's turn: stop while idle, a turn with no time, a
// search that ends by itself, many turns in a row, and quit. Small on purpose: these also run under
// ThreadSanitizer.
#include "engine/engine.h"
#include "tests/support/support.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// The thread must have ended before the process exits, whichever tests ran.
class EngineThreadEnvironment : public ::testing::Environment {
public:
    void TearDown() override { endSession(); }
};
[[maybe_unused]] ::testing::Environment* const engineEnvironment
    = ::testing::AddGlobalTestEnvironment(new EngineThreadEnvironment);

class EngineThread : public ::testing::Test {
protected:
    void SetUp() override {
        prepareTables();
        // Once per process, and again only after a test has ended the thread.
        if (!engineThread.joinable()) startSession();
        stopThinking(); // returns once the thread is idle
        currentPly = plyStack;
    }

    // A turn that only names its answer, without the book.
    static TurnResult turn(const SearchLimits& limits, TurnRequest (*serve)() = nullptr) {
        TurnHooks hooks;
        hooks.serve    = serve;
        hooks.useBook  = false;
        hooks.playMove = false;
        return playTurn(limits, hooks);
    }
    static SearchLimits emptyClock() {
        SearchLimits limits;
        limits.hasClock = true;
        limits.clockMs  = 0;
        return limits;
    }
};

using Clock = std::chrono::steady_clock;

TEST_F(EngineThread, StopWhileIdleReturnsAtOnce) {
    const auto start = Clock::now();
    stopThinking();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(isThinking());
    // Looking at the idle state does not consume it.
    EXPECT_TRUE(waitForIdleOrInput(0));
    EXPECT_TRUE(waitForIdleOrInput(0));
}

TEST_F(EngineThread, EmptyClockStillAnswersWithALegalMove) {
    ASSERT_TRUE(setUp(initialPositionText));
    const PositionState before = PositionState::capture();
    const TurnResult    answer = turn(emptyClock());
    EXPECT_FALSE(isThinking());
    EXPECT_FALSE(answer.dropped);
    EXPECT_TRUE(isLegalMove(answer.move)) << moveText(answer.move);
    EXPECT_TRUE(PositionState::capture() == before);
}

TEST_F(EngineThread, SearchThatEndsByItselfEndsTheTurnEarly) {
    ASSERT_TRUE(setUp("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -"));
    SearchLimits limits; // no clock: only the search's own end stops it
    limits.depth            = 10;
    const auto       start  = Clock::now();
    const TurnResult answer = turn(limits);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    // A mate in one ends the deepening after its first iteration, which the turn reports.
    EXPECT_EQ(moveText(answer.move), "d1d8");
    EXPECT_EQ(answer.score, mateInOne);
    EXPECT_EQ(answer.depth, 2);
    ASSERT_GE(answer.pv.length, 1);
    EXPECT_EQ(answer.pv.moves[0], answer.move);
}

// The table as a search two plies earlier left it: the root's mate counted from that search's root
// (a mate in two), its child stored as mated. The table already holds the root deeper than this
// search may go, so the answer comes from the table, and the line's length is what is reported.
TEST_F(EngineThread, ReportedMateDistanceIsTheLinesLength) {
    ASSERT_TRUE(setUp("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -"));
    const Move mate = textToMove("d1d8");
    ASSERT_TRUE(isLegalMove(mate));
    ttStore(5, exactBound, mate, mateScore - 3);
    saveUndo();
    makeMove(mate);
    ++currentPly;
    ttStore(4, exactBound, matedMarker, -mateScore);
    --currentPly;
    unmakeMove(mate);

    static std::vector<int> reported;
    reported.clear();
    iterationListener = [](const IterationInfo& info) { reported.push_back(info.score); };
    SearchLimits limits;
    limits.depth            = 3;
    const TurnResult answer = turn(limits);
    iterationListener       = nullptr;
    EXPECT_EQ(answer.move, mate);
    ASSERT_EQ(reported.size(), 1u); // the final report, from the table
    EXPECT_EQ(reported[0], mateInOne);
    // The table holds it at depth 5, the search was asked for 3: it reports no deeper than asked.
    EXPECT_EQ(answer.depth, 3);
    ASSERT_EQ(answer.pv.length, 1);
    EXPECT_EQ(answer.pv.end, PvEnd::mated);
}

TEST_F(EngineThread, DroppedTurnHasNoAnswerAndLeavesTheThreadIdle) {
    ASSERT_TRUE(setUp(initialPositionText));
    SearchLimits infinite;
    infinite.infinite       = true;
    const TurnResult answer = turn(infinite, [] { return TurnRequest::dropMove; });
    EXPECT_TRUE(answer.dropped);
    EXPECT_EQ(answer.move, 0);
    EXPECT_FALSE(isThinking());
}

TEST_F(EngineThread, AnswerNowEndsAnInfiniteTurnWithALegalMove) {
    ASSERT_TRUE(setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"));
    static int calls;
    calls = 0;
    SearchLimits infinite;
    infinite.infinite = true;
    TurnHooks hooks;
    hooks.serve = [] { return ++calls < 5 ? TurnRequest::keepThinking : TurnRequest::answerNow; };
    hooks.serveEveryMs      = 10;
    hooks.useBook           = false;
    hooks.playMove          = false;
    const TurnResult answer = playTurn(infinite, hooks);
    EXPECT_FALSE(answer.dropped);
    EXPECT_TRUE(isLegalMove(answer.move)) << moveText(answer.move);
    EXPECT_GE(calls, 5);
}

// Turns many times in a row: when a turn returns the engine thread must already be idle, before the
// caller plays the move and starts the next search. A thread still on its way there could take the
// next search's job late and search a position the command thread is changing.
TEST_F(EngineThread, TurnsInARowLeaveTheThreadIdleBeforeTheNextMove) {
    ASSERT_TRUE(setUp("7k/8/8/8/8/8/8/K5R1 w - -"));
    // The thread dawdles before each look for a job, as a preempted thread would.
    engineThreadPause = [] { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
    SearchLimits limits;
    limits.depth = 3;
    TurnHooks hooks;
    hooks.useBook = false;
    for (int reply = 0; reply < 60; ++reply) {
        const TurnResult answer = playTurn(limits, hooks);
        ASSERT_FALSE(isThinking()) << "engine thread not idle after reply " << reply;
        if (moveKind(answer.move) == markerKind) break; // the game ended
    }
    engineThreadPause = nullptr;
}

// What a posted search learnt (its history counters and killers) serves the next search of the
// game, as it does for searches run one after another on one thread: the second search visits the
// same nodes either way. Without the memory it would visit others.
TEST_F(EngineThread, TheNextSearchInheritsWhatTheLastOneLearnt) {
    constexpr char fen[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
    SearchLimits   first, second;
    first.depth  = 4;
    second.depth = 6;
    ASSERT_TRUE(setUp(fen));
    searchInProcess(first.depth);
    const uint64_t inProcess = searchInProcess(second.depth).nodes;
    ASSERT_TRUE(setUp(fen));
    searchInProcess(first.depth);
    clearSearchMemory();
    ASSERT_NE(searchInProcess(second.depth).nodes, inProcess) << "the memory makes no difference";

    ASSERT_TRUE(setUp(fen));
    turn(first);
    const TurnResult posted = turn(second);
    EXPECT_EQ(posted.nodes, inProcess);
}

TEST_F(EngineThread, QuitEndsTheThread) {
    endSession();
    EXPECT_FALSE(engineThread.joinable());
    EXPECT_EQ(engineState.load(), uint32_t(quitState));
}

} // namespace
