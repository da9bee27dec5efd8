// thinkAndReply: the engine's move, from the book or from a search bounded by the budget, with
// the result line of a mate or a draw.
#include "engine/engine.h"
#include "frontend/frontend.h"
#include "search/search.h"

#include <cstdio>

bool     bookMovePlayed   = false;
uint32_t movesPerControl  = 40;
uint32_t incrementMs      = 0;
uint32_t moveBudgetMs     = 0;
uint32_t clockRemainingMs = 0;
bool     clockKnown       = false;
uint32_t thinkingLimitMs  = UINT32_MAX - 1;

namespace {

void send(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// How long this move may take at most: a quarter of the remaining clock (at least 50 ms) stays
// untouched, whatever the budget rules give, since the increment only arrives after the move.
uint32_t thinkingCapMs() {
    if (!clockKnown) return thinkingLimitMs;
    const uint32_t margin = clockRemainingMs / 4 > 50 ? clockRemainingMs / 4 : 50;
    const uint32_t cap    = clockRemainingMs > margin ? clockRemainingMs - margin : 0;
    return cap < thinkingLimitMs ? cap : thinkingLimitMs;
}

// Plays m as a game move and sends it; text receives its coordinate text.
void playAndSend(Move m, char* text) {
    moveToText(text, m);
    applyGameMove(m);
    std::printf("move %s\n", text);
    std::fflush(stdout);
}

} // namespace

uint32_t budgetFromClock(long centiseconds) {
    if (centiseconds < 0) centiseconds = 0;
    if (centiseconds > 0x7FFFFFFF) centiseconds = 0x7FFFFFFF;
    uint32_t t = uint32_t(centiseconds);
    if (t >= 200) t -= 100; // one second held back once two remain
    return incrementMs + (t / movesPerControl) * 10;
}

void thinkAndReply() {
    // 1. A book entry for the position is played at once, if it is a legal move here.
    if (const HashEntry* entry = ttProbe();
        entry && isBookEntry(*entry) && isLegalMove(entryMove(*entry))) {
        char text[8];
        playAndSend(entryMove(*entry), text);
        logFile.writeLine("-M: move(book): ", text);
        bookMovePlayed = true;
        engineState    = waitState;
        return;
    }
    // 2. The first search after the book gets more time.
    if (bookMovePlayed) {
        bookMovePlayed       = false;
        const uint32_t bound = movesPerControl * moveBudgetMs / 10;
        moveBudgetMs         = 3 * moveBudgetMs < bound ? 3 * moveBudgetMs : bound;
    }
    // 3-5. Search until idle or until the budget ends.
    timedSearch();

    // 6. The answer: a marker ends the game without a move.
    Move        move   = bestMove;
    const char* result = nullptr;
    if (move != matedMarker && move != stalemateMarker && move != repetitionMarker
        && !isLegalMove(move)) {
        logFile.writeLine("-M: search result not playable: ", int(move));
        move = firstLegalMove();
    }
    if (move == matedMarker) {
        result = sideToMove == white ? "0-1 {Quelta mated 0}\n" : "1-0 {Quelta mated 0}\n";
    } else if (move == stalemateMarker) {
        result = "1/2-1/2 {Draw by stalemate (1)}\n";
    } else if (move == repetitionMarker) {
        result = "1/2-1/2 {Draw by repetition (2)}\n";
    } else {
        char text[8];
        playAndSend(move, text);
        logFile.writeLine("move ", text, "\t", "score: ", int(bestScore));
        // A mate found in this search scores 8099; a mate whose root entry keeps an older
        // search's score does not, so the position after the move is asked as well.
        if (bestScore == mateInOne || firstLegalMove() == matedMarker)
            result = sideToMove == black ? "1-0 {Quelta mates 1}\n" : "0-1 {Quelta mates 1}\n";
        else if (drawTest(2))
            result = "1/2-1/2 {Draw by ...(3)}\n";
    }
    // 7-8. The result line, and the engine thread back to idle.
    if (result) send(result);
    engineState = waitState;
    logFile.writeLine("- NO ponder move");
    startEngine(64);
}

void timedSearch() {
    const uint32_t cap    = thinkingCapMs();
    const uint32_t waitMs = moveBudgetMs < cap ? moveBudgetMs : cap;
    engineState           = thinkState;
    startEngine(64);
    waitEvent(stoppedSignal, waitMs);
    finishSearch(cap - waitMs);
}
