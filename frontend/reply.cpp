// thinkAndReply: the engine's move, from the book or from a search bounded by the budget, with
// the result line of a mate or a draw.
#include "engine/engine.h"
#include "frontend/frontend.h"
#include "log/log.h"

bool bookMovePlayed = false;

namespace {

// Plays m as a game move and sends it; text receives its coordinate text.
void playAndSend(Move m, char* text) {
    moveToText(text, m);
    applyGameMove(m);
    sendFormatted("move %s\n", text);
}

} // namespace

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
        bookMovePlayed = false;
        extendBudgetAfterBook();
    }
    // 3. Search until the search ends by itself or the budget is spent.
    timedSearch();

    // 4. The answer: a marker ends the game without a move.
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
    // 5. The result line, and the engine thread back to idle.
    if (result) sendToInterface(result);
    logFile.writeLine("- NO ponder move");
    returnToIdle();
}
