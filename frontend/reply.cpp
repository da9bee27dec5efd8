// thinkAndReply: the engine's turn in an xboard game, the move sent and the result line of a mate
// or a draw. While the engine thinks, the input is served: a few commands act at once, the others
// wait for the move.
#include "frontend/xboard.h"
#include "log/log.h"

#include <cstring>

namespace {

// The wait's state during one reply; the command thread's alone.
InputReader*            watchedInput = nullptr;
std::deque<std::string> keptLines;

std::string firstWord(const std::string& line) {
    const Words words = splitWords(line);
    return std::string(words.empty() ? std::string_view() : words[0].substr(0, wordBufferSize - 1));
}

// Keeps a line for after the move; true when its command drops the move.
bool keepLine(std::string&& line) {
    const bool drop = dropsTheMove(firstWord(line).c_str());
    keptLines.push_back(std::move(line));
    return drop;
}

// "pause" during the engine's move: the interface has stopped the clocks, and the move waits for
// "resume" (the search goes on meanwhile; a budget spent by then ends at once). A command that
// drops the move ends the wait too; every other line is kept for after the move.
TurnRequest waitForResume() {
    std::string line;
    while (watchedInput->nextLine(line)) {
        const std::string word = firstWord(line);
        if (word == "resume") {
            logFile.writeLine(fixedText::commandLine, word.c_str());
            return TurnRequest::keepThinking;
        }
        if (keepLine(std::move(line))) return TurnRequest::dropMove;
    }
    return TurnRequest::dropMove;
}

// Looks at each line that arrived: "?" answers at once, "pause" holds the move until "resume", and
// the commands that drop the move drop it; every other line is kept, in order, for after the move.
// The end of input is a quit, so it drops the move too.
TurnRequest serveInput() {
    std::string line;
    while (watchedInput->pollLine(line)) {
        const std::string word = firstWord(line);
        if (word == "?") {
            logFile.writeLine(fixedText::commandLine, word.c_str());
            return TurnRequest::answerNow;
        }
        if (word == "pause") {
            logFile.writeLine(fixedText::commandLine, word.c_str());
            if (waitForResume() == TurnRequest::dropMove) return TurnRequest::dropMove;
            continue;
        }
        if (keepLine(std::move(line))) return TurnRequest::dropMove;
    }
    return watchedInput->exhausted() ? TurnRequest::dropMove : TurnRequest::keepThinking;
}

// The claim of a draw by rule names its rule: a root already drawn (2) or the engine's own move
// drawing (3), as the two places the engine finds them.
const char* drawClaim(DrawRule rule, bool afterOwnMove) {
    switch (rule) {
        case DrawRule::insufficientMaterial:
            return afterOwnMove ? "1/2-1/2 {Draw by insufficient material (3)}\n"
                                : "1/2-1/2 {Draw by insufficient material (2)}\n";
        case DrawRule::fiftyMoves:
            return afterOwnMove ? "1/2-1/2 {Draw by fifty-move rule (3)}\n"
                                : "1/2-1/2 {Draw by fifty-move rule (2)}\n";
        default:
            return afterOwnMove ? "1/2-1/2 {Draw by repetition (3)}\n"
                                : "1/2-1/2 {Draw by repetition (2)}\n";
    }
}

// Plays the expected reply on the board and searches the position after it, under the turn's
// depth and lines, until the opponent's move arrives.
void startPondering(XboardSession& session, Move expected, const SearchLimits& turn) {
    logFile.writeLine(fixedText::ponderMoveLine, moveText(expected).c_str());
    applyGameMove(expected);
    session.ponderMove = expected;
    showLinesOf(expected);
    SearchLimits ponder = turn;
    ponder.rootMoves.clear();
    startPonderSearch(ponder);
}

} // namespace

void thinkAndReply(XboardSession& session, const SearchLimits& limits, bool takeOverPonderSearch) {
    watchedInput = &session.reader;
    keptLines.clear();
    showLinesOf(0);
    TurnHooks hooks;
    hooks.serve                = serveInput;
    hooks.takeOverPonderSearch = takeOverPonderSearch;
    const TurnResult reply     = playTurn(limits, hooks);
    if (!keptLines.empty()) session.reader.putBack(std::move(keptLines));
    keptLines.clear();
    session.forceMode = false;
    if (reply.dropped) return;

    char text[8];
    if (reply.fromBook) {
        moveToText(text, reply.move);
        sendFormatted("move %s\n", text);
        return;
    }
    // A marker ends the game without a move.
    const char* result = nullptr;
    if (reply.move == matedMarker) {
        result = sideToMove == white ? "0-1 {Quelta mated 0}\n" : "1-0 {Quelta mated 0}\n";
    } else if (reply.move == stalemateMarker) {
        result = "1/2-1/2 {Draw by stalemate (1)}\n";
    } else if (reply.move == repetitionMarker) {
        result = drawClaim(drawRule(2), false);
    } else {
        showAnswerLine(session, reply);
        moveToText(text, reply.move);
        sendFormatted("move %s\n", text);
        logFile.writeLine("move ", text, "\t", "score: ", reply.score);
        // A mate found in this search scores mateInOne; a mate whose root entry keeps an older
        // search's score does not, so the position after the move is asked as well.
        if (reply.score == mateInOne || firstLegalMove() == matedMarker)
            result = sideToMove == black ? "1-0 {Quelta mates 1}\n" : "0-1 {Quelta mates 1}\n";
        else if (drawTest(2))
            result = drawClaim(drawRule(2), true);
    }
    if (result) sendToInterface(result);
    // Lines kept during the search are read next: a move among them ends the ponder search at
    // once, as a hit or a miss.
    if (!result && session.ponder && reply.expectedReply)
        startPondering(session, reply.expectedReply, limits);
    else
        logFile.writeLine(fixedText::noPonderMoveLine);
}

void stopPondering(XboardSession& session) {
    if (!session.ponderMove) return;
    stopThinking();
    showLinesOf(0);
    takeBackMoves(1);
    session.ponderMove = 0;
    logFile.writeLine(fixedText::ponderMissLine);
}
