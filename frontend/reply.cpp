// thinkAndReply: the engine's move, from the book or from a search bounded by the budget, with
// the result line of a mate or a draw. While the search runs, the input is served: a few commands
// act at once, the others wait for the move.
#include "engine/engine.h"
#include "frontend/frontend.h"
#include "log/log.h"

#include <chrono>
#include <cstring>

bool bookMovePlayed = false;

namespace {

// The wait's state during one reply; the command thread's alone.
InputReader*            watchedInput = nullptr;
std::deque<std::string> keptLines;
Interruption            interruption = Interruption::none;

bool beginsWith(const char* word, const char* keyword) {
    return std::strncmp(word, keyword, std::strlen(keyword)) == 0;
}

// Commands that change the game or stop the engine: the move being thought about is dropped.
bool discardsTheMove(const char* word) {
    static constexpr const char* commands[] = { "quit", "force", "new", "result", "setboard",
        "white", "black", "undo", "remove", "edit", "exit" };
    for (const char* command : commands)
        if (beginsWith(word, command)) return true;
    return false;
}

void firstWordOf(const std::string& line, char* word) {
    size_t start = 0;
    while (start < line.size() && std::isspace((unsigned char)line[start])) ++start;
    size_t length = 0;
    while (start + length < line.size() && !std::isspace((unsigned char)line[start + length])
        && length < size_t(wordBufferSize - 1))
        ++length;
    std::memcpy(word, line.data() + start, length);
    word[length] = '\0';
}

void interrupt(Interruption kind) {
    interruption = kind;
    stopSearch   = true;
}

// Looks at each line that arrived: "?" and the commands that discard the move act now, the others
// are kept in order for after the move. The end of input is a quit, so it discards the move too.
void serveInput() {
    std::string line;
    while (interruption == Interruption::none && watchedInput->pollLine(line)) {
        char word[wordBufferSize];
        firstWordOf(line, word);
        if (std::strcmp(word, "?") == 0) {
            logFile.writeLine("::cmd:: ", word);
            interrupt(Interruption::moveNow);
            continue;
        }
        if (discardsTheMove(word)) interrupt(Interruption::discardMove);
        keptLines.push_back(std::move(line));
    }
    if (interruption == Interruption::none && watchedInput->exhausted())
        interrupt(Interruption::discardMove);
}

// The SearchWait of a reply: the engine's idle signal, the budget and the input in one wait.
bool serveInputWhileThinking(uint32_t timeoutMs) {
    using Clock         = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (waitEvent(stoppedSignal, 0)) return true;
        serveInput();
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return waitEvent(stoppedSignal, 0);
        // A millisecond more: the wait's own rounding must not end it before the deadline.
        waitEvent(wakeSignal, uint32_t(left.count()) + 1);
    }
}

// Plays m as a game move and sends it; text receives its coordinate text.
void playAndSend(Move m, char* text) {
    moveToText(text, m);
    applyGameMove(m);
    sendFormatted("move %s\n", text);
}

} // namespace

void thinkAndReply(InputReader& reader) {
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
    // 3. Search until the search ends by itself, the budget is spent or the interface interrupts.
    watchedInput = &reader;
    interruption = Interruption::none;
    keptLines.clear();
    timedSearch(serveInputWhileThinking);
    if (!keptLines.empty()) reader.putBack(std::move(keptLines));
    keptLines.clear();
    if (interruption == Interruption::discardMove) {
        returnToIdle();
        return;
    }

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
