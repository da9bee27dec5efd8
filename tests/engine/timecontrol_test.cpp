// The clock rules: what a control and a clock give a move, how long the engine may wait, and the
// readers that turn the interfaces' numbers into milliseconds.
#include "tests/support/support.h"

#include <climits>
#include <cmath>

namespace {

// "level MOVES BASE INC" and then "time CENTISECONDS", or UCI's clock in milliseconds: the budget
// is the clock's share of the moves per control, counted in whole centiseconds, one second held
// back once two remain, plus the increment; the cap keeps a quarter of the clock. Both count the
// clock less the move's overhead.
TEST(TimeControl, BudgetAndCapFromControlAndClock) {
    struct Case {
        long     moves;
        double   incrementSeconds;
        long     clockMs;
        uint32_t overheadMs, budgetMs, capMs;
    };
    // clang-format off
    constexpr Case cases[] = {
        {    40, 0.0, 300000,  0,  7470, 225000}, // (30000 - 100) cs / 40 = 747 cs
        {     0, 0.0, 300000,  0,  7470, 225000}, // "level 0 ..." keeps 40 moves a control
        {    -5, 0.0, 300000,  0,  7470, 225000}, // nor does a negative count change it
        { 10001, 0.0, 300000,  0,  7470, 225000}, // or one beyond any real control
        {    20, 0.0, 300000,  0, 14950, 225000},
        {     1, 0.0,   5000,  0,  4000,   3750},
        {    40, 0.0,   1500,  0,    30,   1125}, // below two seconds nothing is held back: 150 / 40 = 3
        {    40, 0.0,   1990,  0,    40,   1493}, // still not
        {    40, 0.0,   2000,  0,    20,   1500}, // from two seconds on one is: (200 - 100) / 40 = 2
        {    40, 2.0, 300000,  0,  9470, 225000}, // "level 40 5 2": the increment in milliseconds on top
        {    40, 1.5, 100000,  0,  3970,  75000}, // decimals in the increment count
        {    40,-3.0,  10000,  0,   220,   7500}, // a negative increment is none
        {    40, NAN,  10000,  0,   220,   7500}, // and so is one that is not a number
        {    40, 0.0, 300000, 30,  7470, 224978}, // UCI's 300000 ms less a 30 ms overhead: 29997 cs
        {    25, 0.0, 200000,  0,  7960, 150000}, // moves to go: (20000 - 100) cs / 25
        {    40, 0.0,    100,  0,     0,     50}, // 100 ms left: 50 ms kept, not 25
        {    40, 0.0,     40,  0,     0,      0}, // 40 ms left: nothing may be spent
        {    40, 0.0,      0,  0,     0,      0},
        {    40, 0.0,     20, 30,     0,      0}, // less than the overhead left
        // A short clock keeps a margin from the increment at every move: the overhead, and of the
        // rest the share the clock holds of a short clock, twenty increments or two seconds.
        {    40, 1.0,  60030, 30,  2470,  45000}, // 1 min + 1 s: as without the rule
        {    40, 1.0,   2030, 30,  1020,   1500}, // two seconds: still the whole increment
        {    40, 1.0,   1030, 30,   505,    750}, // 970 * 1000 / 2000 = 485, and the share 20
        {    40, 0.05,  2000, 30,    90,   1478}, // 2 s + 0.05 s at the start: 40 + 50
        {    40, 0.05,  1000, 30,    39,    728}, // 20 * 970 / 1000 = 19, and the share 20
        {    40, 0.05,   200, 30,     3,    120}, // 20 * 170 / 1000
        {    40, 0.01,  1000, 30,    30,    728}, // 1 s + 0.01 s: the increment is smaller than
        {    40, 0.01,   150, 30,     0,     70}, // the overhead, and nothing of it is spent
    };
    // clang-format on
    for (const Case& c : cases) {
        SearchLimits limits;
        limits.hasClock        = true;
        limits.clockMs         = clockFromMs(c.clockMs);
        limits.movesPerControl = controlMoves(c.moves);
        limits.incrementMs     = incrementFromSeconds(c.incrementSeconds);
        limits.moveOverheadMs  = c.overheadMs;
        EXPECT_EQ(budgetFromClock(limits), c.budgetMs)
            << c.moves << " moves, inc " << c.incrementSeconds << ", clock " << c.clockMs
            << ", overhead " << c.overheadMs;
        EXPECT_EQ(thinkingCapMs(limits), c.capMs) << c.clockMs << ", overhead " << c.overheadMs;
    }
    // Without a clock only the outer limit applies.
    EXPECT_EQ(thinkingCapMs(SearchLimits {}), thinkingLimitMs);
}

// The rule counts whole centiseconds, so a clock in milliseconds gives what its centiseconds give.
TEST(TimeControl, MillisecondClockAgreesWithTheCentisecondClock) {
    for (long centiseconds : { 0L, 150L, 199L, 200L, 4567L, 30000L, 1000000L }) {
        SearchLimits xboard, uci;
        xboard.hasClock = uci.hasClock = true;
        xboard.clockMs                 = clockFromMs(centiseconds * 10);
        uci.clockMs                    = clockFromMs(centiseconds * 10 + 9);
        EXPECT_EQ(budgetFromClock(uci), budgetFromClock(xboard)) << centiseconds;
    }
}

TEST(TimeControl, ReadersKeepEveryBudgetBounded) {
    EXPECT_EQ(clockFromMs(-500), 0u); // a clock below zero is an empty clock
    EXPECT_EQ(clockFromMs(1LL << 50), clockFromMs(1LL << 40));
    EXPECT_EQ(incrementFromSeconds(1e30), incrementFromSeconds(86400.0));
    SearchLimits longest;
    longest.hasClock    = true;
    longest.clockMs     = clockFromMs(LLONG_MAX);
    longest.incrementMs = incrementFromSeconds(1e30);
    // No wrap-around: more than the clock's share, less than the clock and the increment.
    EXPECT_GT(budgetFromClock(longest), longest.clockMs / defaultMovesPerControl);
    EXPECT_LT(budgetFromClock(longest), longest.clockMs + uint64_t(longest.incrementMs));
}

TEST(TimeControl, FirstSearchAfterTheBookGetsUpToThreeBudgets) {
    EXPECT_EQ(budgetAfterBook(7470, 40), 3u * 7470u);
    // Bounded by a tenth of the whole control's share: 20 moves allow two budgets, 5 half of one.
    EXPECT_EQ(budgetAfterBook(1000, 20), 2000u);
    EXPECT_EQ(budgetAfterBook(1000, 5), 500u);
    EXPECT_EQ(budgetAfterBook(1000, 2), 200u);
}

// What a turn reports as a mate: "mate in N moves" from the side to move, as both protocols show
// it (xboard as 100000 + N, UCI as "mate N").
TEST(TimeControl, MateScoresReadAsMovesToMate) {
    struct Case {
        int  score;
        bool isMate, mates;
        int  moves;
    };
    constexpr Case cases[] = {
        { mateInOne, true, true, 1 },
        { mateScore - 3, true, true, 2 }, // mate on the third ply: the engine's second move
        { mateScore - 5, true, true, 3 },
        { -mateScore, true, false, 0 },     // already mated
        { -mateScore + 2, true, false, 1 }, // mated after the opponent's next move
        { mateScore - 4, true, true, 2 },   // the mated side's best defence lasts one ply more
        { -mateScore + 4, true, false, 2 },
        { 250, false, false, 0 },
        { -8000, false, false, 0 }, // the evaluation's limit is still centipawns
        { 0, false, false, 0 },
    };
    for (const Case& c : cases) {
        const MateDistance mate = mateDistance(c.score);
        EXPECT_EQ(mate.isMate, c.isMate) << c.score;
        EXPECT_EQ(mate.sideToMoveMates, c.mates) << c.score;
        EXPECT_EQ(mate.moves, c.moves) << c.score;
    }
}

} // namespace
