// The clock rules: the readers of the interface's numbers, the budget of a move, its cap.
#include "engine/engine.h"

#include <algorithm>

uint32_t thinkingLimitMs = UINT32_MAX - 1;

namespace {

constexpr long      maxMovesPerControl  = 10000;
constexpr double    maxIncrementSeconds = 86400.0;    // a day per move is bound enough
constexpr long long maxClockMs          = 1000000000; // about eleven days
// Once two seconds remain, one of them is kept back from the share of the moves to come.
constexpr uint32_t holdBackFromMs   = 2000;
constexpr uint32_t holdBackMs       = 1000;
constexpr uint32_t minimumReserveMs = 50;

} // namespace

uint32_t controlMoves(long moves) {
    return moves >= 1 && moves <= maxMovesPerControl ? uint32_t(moves) : defaultMovesPerControl;
}

uint32_t incrementFromSeconds(double seconds) {
    if (!(seconds > 0.0)) seconds = 0.0; // also refuses NaN
    if (seconds > maxIncrementSeconds) seconds = maxIncrementSeconds;
    return uint32_t(seconds * msPerSecond + 0.5);
}

uint32_t clockFromMs(long long ms) {
    return uint32_t(ms < 0 ? 0 : ms > maxClockMs ? maxClockMs : ms);
}

uint32_t usableClockMs(const SearchLimits& limits) {
    return limits.clockMs > limits.moveOverheadMs ? limits.clockMs - limits.moveOverheadMs : 0;
}

uint32_t budgetFromClock(const SearchLimits& limits) {
    const uint32_t clock = usableClockMs(limits);
    uint32_t       t     = clock;
    if (t >= holdBackFromMs) t -= holdBackMs;
    // The share is counted in whole centiseconds, the unit the rule was made for: 1.5 s over 40
    // moves gives 30 ms, not 37.
    const uint32_t perCentisecondShare
        = msPerCentisecond * controlMoves(long(limits.movesPerControl));
    const uint32_t share = t / perCentisecondShare * msPerCentisecond;
    // Spending the whole increment at every move lets each move's overhead drain the clock, until
    // one slow answer loses on time.
    const uint64_t shortClock = std::min<uint64_t>(
        uint64_t(shortClockIncrements) * limits.incrementMs, longestShortClockMs);
    if (clock >= shortClock) return limits.incrementMs + share;
    const uint32_t kept = limits.incrementMs > limits.moveOverheadMs
        ? limits.incrementMs - limits.moveOverheadMs
        : 0;
    return share + uint32_t(uint64_t(kept) * clock / shortClock);
}

uint32_t budgetAfterBook(uint32_t budgetMs, uint32_t movesPerControl) {
    const uint32_t bound = movesPerControl * budgetMs / 10;
    return 3 * budgetMs < bound ? 3 * budgetMs : bound;
}

uint32_t thinkingCapMs(const SearchLimits& limits) {
    if (!limits.hasClock) return thinkingLimitMs;
    const uint32_t left   = usableClockMs(limits);
    const uint32_t margin = left / 4 > minimumReserveMs ? left / 4 : minimumReserveMs;
    const uint32_t cap    = left > margin ? left - margin : 0;
    return cap < thinkingLimitMs ? cap : thinkingLimitMs;
}
