// finishSearch: the end of a move's budget, on the command thread.
#include "engine/engine.h"
#include "frontend/frontend.h"

void finishSearch(uint32_t extraCapMs) {
    // The search starts no new iteration from here on.
    engineState = forceState;
    // An iteration that failed low is worth finishing: its best move may still change.
    if (failLowFlag.load() && moveBudgetMs > 2000) {
        logFile.writeLine("-M: FL - Extra time");
        uint32_t extraMs = uint32_t(movesPerControl * moveBudgetMs) / 2;
        if (extraMs > extraCapMs) extraMs = extraCapMs;
        waitEvent(stoppedSignal, extraMs);
    }
    stopSearch = true;
    waitEvent(stoppedSignal, waitForever);
}
