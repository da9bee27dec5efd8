// The clock rules: the settings the front end writes, the budget of a move, its cap, and the
// waits of a timed search.
#include "engine/engine.h"
#include "log/log.h"

uint32_t movesPerControl  = defaultMovesPerControl;
uint32_t incrementMs      = 0;
uint32_t moveBudgetMs     = 0;
uint32_t clockRemainingMs = 0;
bool     clockKnown       = false;
uint32_t thinkingLimitMs  = UINT32_MAX - 1;
uint32_t fixedMoveMs      = 0;
int      searchDepthLimit = noDepthLimit;

namespace {

constexpr long   maxMovesPerControl   = 10000;
constexpr double maxIncrementSeconds  = 86400.0;   // a day per move is bound enough
constexpr long   maxClockCentiseconds = 100000000; // about eleven days
// Once two seconds remain, one of them is kept back from the share of the moves to come.
constexpr uint32_t holdBackFromCentiseconds = 200;
constexpr uint32_t holdBackCentiseconds     = 100;
constexpr uint32_t minimumReserveMs         = 50;
// A failed-low iteration gets extra time only when the move's budget is worth it.
constexpr uint32_t failLowExtraFromMs = 2000;

} // namespace

void setTimeControl(long moves, double incrementSeconds) {
    movesPerControl
        = moves >= 1 && moves <= maxMovesPerControl ? uint32_t(moves) : defaultMovesPerControl;
    if (!(incrementSeconds > 0.0)) incrementSeconds = 0.0; // also refuses NaN
    if (incrementSeconds > maxIncrementSeconds) incrementSeconds = maxIncrementSeconds;
    incrementMs = uint32_t(incrementSeconds * 1000.0 + 0.5);
}

void setClock(long centiseconds) {
    if (centiseconds < 0) centiseconds = 0;
    if (centiseconds > maxClockCentiseconds) centiseconds = maxClockCentiseconds;
    moveBudgetMs     = budgetFromClock(centiseconds);
    clockRemainingMs = uint32_t(centiseconds) * 10;
    clockKnown       = true;
}

uint32_t budgetFromClock(long centiseconds) {
    if (centiseconds < 0) centiseconds = 0;
    if (centiseconds > 0x7FFFFFFF) centiseconds = 0x7FFFFFFF;
    uint32_t t = uint32_t(centiseconds);
    if (t >= holdBackFromCentiseconds) t -= holdBackCentiseconds;
    return incrementMs + (t / movesPerControl) * 10;
}

void setClockMs(long remainingMs, long incrementPerMoveMs, long movesToGo, long overheadMs) {
    setTimeControl(movesToGo, double(incrementPerMoveMs) / 1000.0);
    if (overheadMs < 0) overheadMs = 0;
    const long kept = remainingMs > overheadMs ? remainingMs - overheadMs : 0;
    setClock(kept / 10);
}

void clearClock() {
    clockKnown       = false;
    clockRemainingMs = 0;
    // Never the shorter of the two bounds of a wait: thinkingLimitMs decides.
    moveBudgetMs = UINT32_MAX - 1;
}

void extendBudgetAfterBook() {
    if (fixedMoveMs) return;
    const uint32_t bound = movesPerControl * moveBudgetMs / 10;
    moveBudgetMs         = 3 * moveBudgetMs < bound ? 3 * moveBudgetMs : bound;
}

uint32_t thinkingCapMs() {
    if (!clockKnown) return thinkingLimitMs;
    const uint32_t margin
        = clockRemainingMs / 4 > minimumReserveMs ? clockRemainingMs / 4 : minimumReserveMs;
    const uint32_t cap = clockRemainingMs > margin ? clockRemainingMs - margin : 0;
    return cap < thinkingLimitMs ? cap : thinkingLimitMs;
}

bool waitUntilIdle(uint32_t timeoutMs) { return waitEvent(stoppedSignal, timeoutMs); }

void timedSearch(SearchWait wait) {
    const uint32_t cap    = thinkingCapMs();
    const uint32_t budget = fixedMoveMs ? fixedMoveMs : moveBudgetMs;
    const uint32_t waitMs = budget < cap ? budget : cap;
    startThinking(searchDepthLimit);
    wait(waitMs);
    finishSearch(cap - waitMs, wait);
}

void finishSearch(uint32_t extraCapMs, SearchWait wait) {
    // The search starts no new iteration from here on.
    engineState = forceState;
    // An iteration that failed low is worth finishing: its best move may still change. A fixed
    // time a move is kept to exactly.
    if (failLowFlag.load() && moveBudgetMs > failLowExtraFromMs && !fixedMoveMs) {
        logFile.writeLine("-M: FL - Extra time");
        uint32_t extraMs = uint32_t(movesPerControl * moveBudgetMs) / 2;
        if (extraMs > extraCapMs) extraMs = extraCapMs;
        wait(extraMs);
    }
    stopSearch = true;
    waitEvent(stoppedSignal, waitForever);
}
