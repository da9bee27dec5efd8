// The clock rules: what a control and a clock give a move, and how long the engine may wait.
#include "tests/support/support.h"

#include <cmath>

namespace {

// Leaves the settings as a fresh engine has them, whatever a test changed.
class TimeControl : public ::testing::Test {
protected:
    void TearDown() override {
        setTimeControl(0, 0.0);
        moveBudgetMs = clockRemainingMs = 0;
        clockKnown                      = false;
        fixedMoveMs                     = 0;
    }
};

// "level MOVES BASE INC" and then "time CENTISECONDS": the budget is the clock's share of the
// moves per control (a control without a usable count plays as 40 moves), one second held back
// once two remain, plus the increment.
TEST_F(TimeControl, BudgetFromControlAndClock) {
    struct BudgetCase {
        long     moves;
        double   incrementSeconds;
        long     centiseconds;
        uint32_t budgetMs;
    };
    constexpr BudgetCase cases[] = {
        { 40, 0.0, 30000, 7470 },    // (30000 - 100) / 40 = 747, times 10
        { 0, 0.0, 30000, 7470 },     // "level 0 ..." keeps 40 moves a control
        { -5, 0.0, 30000, 7470 },    // nor does a negative count change it
        { 10001, 0.0, 30000, 7470 }, // or one beyond any real control
        { 20, 0.0, 30000, 14950 }, { 1, 0.0, 500, 4000 },
        { 40, 0.0, 150, 30 },    // below two seconds nothing is held back: 150 / 40 = 3
        { 40, 0.0, 199, 40 },    // still not
        { 40, 0.0, 200, 20 },    // from two seconds on one is: (200 - 100) / 40 = 2
        { 40, 2.0, 200, 2020 },  // "level 40 5 2": the increment in milliseconds on top
        { 40, 1.5, 1000, 1720 }, // decimals in the increment count
        { 40, -3.0, 1000, 220 }, // a negative increment is none
        { 40, NAN, 1000, 220 },  // and so is one that is not a number
        { 40, 0.0, 0, 0 }, { 40, 0.0, -500, 0 }, // a clock below zero is an empty clock
    };
    for (const BudgetCase& c : cases) {
        setTimeControl(c.moves, c.incrementSeconds);
        setClock(c.centiseconds);
        EXPECT_EQ(moveBudgetMs, c.budgetMs)
            << c.moves << " moves, inc " << c.incrementSeconds << ", clock " << c.centiseconds;
        EXPECT_TRUE(clockKnown);
    }
}

// Whatever the budget, a quarter of the remaining clock (at least 50 ms) stays untouched.
TEST_F(TimeControl, WaitsNeverSpendTheWholeClock) {
    struct CapCase {
        long     centiseconds;
        uint32_t capMs;
    };
    constexpr CapCase cases[] = {
        { 100, 750 }, // a quarter of a second kept
        { 10, 50 },   // 100 ms left: 50 ms kept, not 25
        { 4, 0 },     // 40 ms left: nothing may be spent
        { 100000, 750000 },
    };
    for (const CapCase& c : cases) {
        setTimeControl(0, 5.0);
        setClock(c.centiseconds);
        EXPECT_EQ(thinkingCapMs(), c.capMs) << c.centiseconds;
    }
    // Without a clock only the outer limit applies.
    clockKnown = false;
    EXPECT_EQ(thinkingCapMs(), thinkingLimitMs);
}

TEST_F(TimeControl, FirstSearchAfterTheBookGetsUpToThreeBudgets) {
    setTimeControl(40, 0.0);
    setClock(30000);
    extendBudgetAfterBook();
    EXPECT_EQ(moveBudgetMs, 3u * 7470u);
    // Bounded by a tenth of the whole control's share: 2 moves of 1 s allow 200 ms, not 3 s.
    setTimeControl(2, 0.0);
    setClock(300);
    ASSERT_EQ(moveBudgetMs, 1000u);
    extendBudgetAfterBook();
    EXPECT_EQ(moveBudgetMs, 200u);
    // A fixed time a move is kept to exactly.
    fixedMoveMs = 500;
    setClock(30000);
    const uint32_t before = moveBudgetMs;
    extendBudgetAfterBook();
    EXPECT_EQ(moveBudgetMs, before);
}

} // namespace
