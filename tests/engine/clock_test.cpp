// The clock in milliseconds (UCI's form) against the clock in centiseconds (xboard's): one budget
// rule, one cap, with the interface's overhead taken off the remaining time first.
#include "engine/engine.h"
#include "tests/support/support.h"

namespace {

class ClockInMilliseconds : public ::testing::Test {
protected:
    void SetUp() override {
        saved = { movesPerControl, incrementMs, moveBudgetMs, clockRemainingMs, clockKnown };
    }
    void TearDown() override {
        movesPerControl  = saved.moves;
        incrementMs      = saved.increment;
        moveBudgetMs     = saved.budget;
        clockRemainingMs = saved.remaining;
        clockKnown       = saved.known;
    }

private:
    struct Settings {
        uint32_t moves, increment, budget, remaining;
        bool     known;
    } saved {};
};

TEST_F(ClockInMilliseconds, FollowsTheBudgetRuleAndTheCap) {
    struct Case {
        long     remainingMs, incrementMs, movesToGo, overheadMs;
        uint32_t budgetMs, capMs;
    };
    // clang-format off
    const Case cases[] = {
        // 30000 cs less the second held back, over 40 moves: as xboard's "time 30000".
        {300000,    0,   0,    0, 7470, 225000},
        // The overhead comes off first: 299970 ms is 29997 cs.
        {300000,    0,   0,   30, 7470, 224978},
        // Under two seconds nothing is held back: as xboard's "time 150".
        {  1500,    0,   0,    0,   30,   1125},
        // The increment is added; the cap keeps a quarter of what is left.
        {  2000, 1000,   0,   30, 1040,   1478},
        // One move to the control: all of it, up to the cap.
        {  2000,    0,   1,   30, 1970,   1478},
        // Moves to go: 200000 ms less the held-back second over 25 moves.
        {200000,    0,  25,    0, 7960, 150000},
        // A move count past any control is the default share.
        {300000,    0, 20000,  0, 7470, 225000},
        // An overhead larger than the clock leaves nothing; a negative increment is none.
        {    20, -500,   0,   30,    0,      0},
    };
    // clang-format on
    for (const Case& c : cases) {
        setClockMs(c.remainingMs, c.incrementMs, c.movesToGo, c.overheadMs);
        EXPECT_EQ(moveBudgetMs, c.budgetMs) << c.remainingMs << " " << c.movesToGo;
        EXPECT_EQ(thinkingCapMs(), c.capMs) << c.remainingMs << " " << c.movesToGo;
        EXPECT_TRUE(clockKnown);
    }
}

TEST_F(ClockInMilliseconds, AgreesWithTheCentisecondClock) {
    for (long centiseconds : { 0L, 150L, 199L, 200L, 4567L, 30000L, 1000000L }) {
        setTimeControl(40, 0.0);
        setClock(centiseconds);
        const uint32_t budget = moveBudgetMs, cap = thinkingCapMs();
        setClockMs(centiseconds * 10 + 9, 0, 40, 9);
        EXPECT_EQ(moveBudgetMs, budget) << centiseconds;
        EXPECT_EQ(thinkingCapMs(), cap) << centiseconds;
    }
}

TEST_F(ClockInMilliseconds, NoClockLeavesTheOuterLimitAlone) {
    setClockMs(1000, 0, 0, 0);
    clearClock();
    EXPECT_FALSE(clockKnown);
    EXPECT_EQ(thinkingCapMs(), thinkingLimitMs);
    EXPECT_GE(moveBudgetMs, thinkingCapMs());
}

} // namespace
