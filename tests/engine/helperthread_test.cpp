// The helper threads under the engine thread: whatever ends a search (the front end's stop or
// answer request, a dropped move, the budget, a mate, the depth or node limit, the quit sequence)
// ends the helpers' search before the engine thread is idle, and the answer is a legal move. Small
// on purpose: these also run under ThreadSanitizer, with two threads.
#include "engine/engine.h"
#include "tests/support/support.h"

namespace {

constexpr int  threadsUnderTest = 2;
constexpr char middlegame[]   = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
constexpr char mateInOneFen[] = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -";

class HelperThread : public ::testing::Test {
protected:
    void SetUp() override {
        prepareTables();
        if (!engineThread.joinable()) startSession();
        stopThinking();
        currentPly = plyStack;
        setSearchThreads(threadsUnderTest);
    }
    void TearDown() override {
        stopThinking();
        setSearchThreads(1);
        endHelperThreads();
    }
};

// How a turn is ended, and what it is given to search.
struct StopCase {
    const char*  what;
    const char*  fen;
    SearchLimits limits;
    TurnRequest  request; // what the front end asks for once it has been served a few times
    bool         answers; // the turn ends with a move (not dropped)
};

SearchLimits infiniteLimits() {
    SearchLimits limits;
    limits.infinite = true;
    return limits;
}
SearchLimits clockLimits(uint32_t clockMs) {
    SearchLimits limits;
    limits.hasClock = true;
    limits.clockMs  = clockMs;
    return limits;
}
SearchLimits depthLimits(int depth) {
    SearchLimits limits;
    limits.depth = depth;
    return limits;
}
SearchLimits nodeLimits(uint64_t nodes) {
    SearchLimits limits;
    limits.nodes = nodes;
    return limits;
}

int servedTimes = 0;
// Asks for the case's request on the third call, so that the helpers are searching by then.
TurnRequest requested = TurnRequest::keepThinking;
TurnRequest serveRequest() { return ++servedTimes < 3 ? TurnRequest::keepThinking : requested; }

TEST_F(HelperThread, EveryWayASearchEndsStopsTheHelpers) {
    const StopCase cases[] = {
        { "stop or ?", middlegame, infiniteLimits(), TurnRequest::answerNow, true },
        { "force or new", middlegame, infiniteLimits(), TurnRequest::dropMove, false },
        { "the budget", middlegame, clockLimits(2000), TurnRequest::keepThinking, true },
        { "an empty clock", middlegame, clockLimits(0), TurnRequest::keepThinking, true },
        { "a mate found", mateInOneFen, depthLimits(20), TurnRequest::keepThinking, true },
        { "the depth limit", middlegame, depthLimits(4), TurnRequest::keepThinking, true },
        { "the node limit", middlegame, nodeLimits(20000), TurnRequest::keepThinking, true },
    };
    for (const StopCase& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.what;
        servedTimes = 0;
        requested   = c.request;
        TurnHooks hooks;
        hooks.serve             = serveRequest;
        hooks.serveEveryMs      = 5;
        hooks.useBook           = false;
        hooks.playMove          = false;
        const TurnResult answer = playTurn(c.limits, hooks);
        EXPECT_FALSE(isThinking()) << c.what;
        EXPECT_FALSE(helpersSearching()) << c.what;
        EXPECT_EQ(answer.dropped, !c.answers) << c.what;
        if (c.answers) {
            EXPECT_TRUE(isLegalMove(answer.move)) << c.what << ": " << answer.move;
        }
    }
}

// A mate in one: the helpers' own iterations must not hide the main thread's mate.
TEST_F(HelperThread, MateFoundIsTheAnswer) {
    ASSERT_TRUE(setUp(mateInOneFen));
    TurnHooks hooks;
    hooks.useBook           = false;
    hooks.playMove          = false;
    const TurnResult answer = playTurn(depthLimits(20), hooks);
    EXPECT_EQ(moveText(answer.move), "d1d8");
    EXPECT_EQ(answer.score, mateInOne);
}

// The nodes a turn reports are every thread's: the helpers searched, and their nodes are in the
// count the turn answers with.
TEST_F(HelperThread, NodesAreSummedOverTheThreads) {
    ASSERT_TRUE(setUp(middlegame));
    static uint64_t reportedNodes;
    reportedNodes     = 0;
    iterationListener = [](const IterationInfo& info) { reportedNodes = info.nodes; };
    TurnHooks hooks;
    hooks.useBook           = false;
    hooks.playMove          = false;
    const TurnResult answer = playTurn(depthLimits(5), hooks);
    iterationListener       = nullptr;
    EXPECT_TRUE(isLegalMove(answer.move));
    const uint64_t helpers = helperNodes();
    EXPECT_GT(helpers, 0u);
    // The turn's count holds the main thread's nodes and the helpers'.
    EXPECT_GT(answer.nodes, helpers);
    EXPECT_GT(reportedNodes, 0u);
    EXPECT_LE(reportedNodes, answer.nodes);
}

// The quit sequence during an analysis ends the engine thread and the helpers with it.
TEST_F(HelperThread, QuitDuringAnalysisEndsEveryThread) {
    ASSERT_TRUE(setUp(middlegame));
    startAnalysis();
    EXPECT_TRUE(isThinking());
    endSession();
    EXPECT_FALSE(engineThread.joinable());
    EXPECT_FALSE(helpersSearching());
    EXPECT_EQ(helperNodes(), 0u); // no helper is left to count
}

} // namespace
