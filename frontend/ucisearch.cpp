// "go" in a UCI session: the limits it sets, the search that serves the input while it runs, the
// "info" lines of each iteration and the one "bestmove" of the answer.
#include "frontend/uci.h"
#include "log/log.h"

#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <deque>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The search's first iteration is depth 2: a shallower limit would end it before it starts.
constexpr int shallowestIteration = 2;
// "info currmove" goes out at most this often, and not before a search has run this long.
constexpr auto currentMoveInterval = std::chrono::seconds(1);

// One search's wait: the input served meanwhile, and what it asked for.
struct SearchWatch {
    InputReader*            input = nullptr;
    bool                    holdAnswer;    // "infinite": the answer waits for "stop"
    bool                    stopRequested; // "stop", "quit", or a command that needs the engine
    std::deque<std::string> kept;          // lines to carry out after the answer, in order
    Clock::time_point       nextCurrentMove;
};
SearchWatch watch;

// "cp N", or "mate N" in moves, negative when the engine is the side mated.
void formatScore(char* text, size_t size, int score) {
    if (score >= mateScore - plyStackSize)
        std::snprintf(text, size, "mate %d", (mateScore - score + 1) / 2);
    else if (score <= plyStackSize - mateScore)
        std::snprintf(text, size, "mate %d", -((mateScore + score) / 2));
    else
        std::snprintf(text, size, "cp %d", score);
}

// The principal variation's moves; the line's end markers (mate, stalemate) are not moves.
std::string pvMoves(const char* pv) {
    std::string moves;
    for (std::string_view word : splitWords(pv)) {
        if (!isMoveText(word)) break;
        if (!moves.empty()) moves += ' ';
        moves += word;
    }
    return moves;
}

// On the command thread, from the search's progress: the root move being searched.
void reportCurrentMove() {
    const auto now = Clock::now();
    if (now < watch.nextCurrentMove) return;
    watch.nextCurrentMove = now + currentMoveInterval;
    const Move move       = searchProgress.move.load();
    const int  number     = searchProgress.moveNumber.load();
    if (!move || number < 1) return;
    sendFormatted("info depth %d currmove %s currmovenumber %d\n", searchProgress.depth.load(),
        moveText(move).c_str(), number);
}

// The wait's view of the input: "isready" is answered now, "stop" and "quit" end the search, and a
// command that needs the engine idle ends it too and is kept for after the answer, as is
// everything else. The end of input is a quit.
void serveInput() {
    std::string line;
    while (!watch.stopRequested && watch.input->pollLine(line)) {
        const Words words = splitWords(line);
        if (words.empty()) continue;
        const std::string_view command = words[0];
        if (command == "isready") {
            logWords(words);
            sendToInterface("readyok\n");
            continue;
        }
        if (command == "stop" || command == "quit" || command == "ponderhit") {
            logWords(words);
            if (command == "ponderhit") continue; // no pondering: the search simply goes on
            if (command == "quit") uciQuitRequested = true;
            watch.stopRequested = true;
            stopSearch          = true;
            continue;
        }
        if (command == "position" || command == "ucinewgame" || command == "setoption"
            || command == "go") {
            watch.stopRequested = true;
            stopSearch          = true;
        }
        watch.kept.push_back(std::move(line));
    }
    if (!watch.stopRequested && watch.input->exhausted()) {
        uciQuitRequested    = true;
        watch.stopRequested = true;
        stopSearch          = true;
    }
}

// The SearchWait of a "go": the engine's idle signal, the budget and the input in one wait.
bool serveInputWhileSearching(uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        serveInput();
        const bool idle = waitEvent(stoppedSignal, 0);
        if (idle && (!watch.holdAnswer || watch.stopRequested)) return true;
        auto now = Clock::now();
        if (now >= deadline) return idle;
        if (!idle) reportCurrentMove();
        auto until = deadline;
        if (!idle && watch.nextCurrentMove < until) until = watch.nextCurrentMove;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // A millisecond more: the wait's own rounding must not end it before the deadline.
        waitEvent(wakeSignal, uint32_t(left.count()) + 1);
    }
}

// A "go" number the interface did not send. Clocks may be negative: a clock run out.
constexpr long long notSent = LLONG_MIN;

struct GoLimits {
    long long time[2]   = { notSent, notSent }; // by colour, black first
    long long inc[2]    = { 0, 0 };
    long long moveTime  = notSent;
    long long movesToGo = 0, depth = 0, nodes = 0, mate = 0;
    bool      infinite = false;
};

GoLimits readGoLimits(const Words& words) {
    GoLimits limits;
    struct Field {
        const char* name;
        long long*  value;
        long long   low;
    };
    const Field fields[] = { { "wtime", &limits.time[white], notSent + 1 },
        { "btime", &limits.time[black], notSent + 1 }, { "winc", &limits.inc[white], notSent + 1 },
        { "binc", &limits.inc[black], notSent + 1 }, { "movestogo", &limits.movesToGo, 1 },
        { "movetime", &limits.moveTime, 0 }, { "depth", &limits.depth, 1 },
        { "nodes", &limits.nodes, 1 }, { "mate", &limits.mate, 1 } };
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word == "infinite") {
            limits.infinite = true;
            continue;
        }
        if (word == "ponder") continue; // never offered: searched as an ordinary "go"
        if (word == "searchmoves") {
            sendInfoString("go: searchmoves is not supported; all moves are searched");
            while (i + 1 < words.size() && isMoveText(words[i + 1])) ++i;
            continue;
        }
        const Field* field = nullptr;
        for (const Field& f : fields)
            if (word == f.name) field = &f;
        auto isGoKeyword = [&](std::string_view next) {
            if (next == "infinite" || next == "ponder" || next == "searchmoves") return true;
            for (const Field& f : fields)
                if (next == f.name) return true;
            return false;
        };
        if (!field) {
            sendInfoString("go: unknown word %.*s", int(word.size()), word.data());
            continue;
        }
        long long value;
        if (i + 1 >= words.size() || !parseWhole(words[i + 1], field->low, LLONG_MAX, value)) {
            sendInfoString("go: %s needs a whole number%s", field->name,
                field->low > 0        ? " above 0"
                    : field->low == 0 ? " of 0 or more"
                                      : "");
            // The bad value goes with its keyword, unless it is the next keyword.
            if (i + 1 < words.size() && !isGoKeyword(words[i + 1])) ++i;
            continue;
        }
        *field->value = value;
        ++i;
    }
    return limits;
}

long clampToLong(long long value, long long low, long long high) {
    return long(value < low ? low : value > high ? high : value);
}

// The engine's limits for one search: clock, fixed time, depth and nodes.
void applyLimits(const GoLimits& limits) {
    const Color side = Color(sideToMove);
    fixedMoveMs      = 0;
    if (limits.infinite) {
        clearClock();
    } else {
        if (limits.time[side] != notSent)
            setClockMs(clampToLong(limits.time[side], 0, INT32_MAX),
                clampToLong(limits.inc[side], 0, INT32_MAX),
                clampToLong(limits.movesToGo, 0, INT32_MAX), uciOptions.moveOverheadMs);
        else
            clearClock();
        // A fixed time is kept to exactly; 0 ms still starts the search.
        if (limits.moveTime != notSent)
            fixedMoveMs = uint32_t(clampToLong(limits.moveTime, 1, INT32_MAX));
    }
    int depth = noDepthLimit;
    if (limits.depth) depth = int(clampToLong(limits.depth, 1, noDepthLimit));
    // A full-width search finds every mate in N moves by the iteration of 2N - 1 plies.
    if (limits.mate) {
        const int plies = int(clampToLong(2 * clampToLong(limits.mate, 1, 64) - 1, 1, 127));
        if (plies < depth) depth = plies;
    }
    searchDepthLimit = depth < shallowestIteration ? shallowestIteration : depth;
    searchNodeLimit  = uint64_t(limits.nodes);
}

// Sends the one "bestmove" of a "go": "0000" when the position has no legal move.
void sendBestMove(Move move) {
    if (move == 0 || moveKind(move) == markerKind) {
        sendToInterface("bestmove 0000\n");
        logFile.writeLine("-M: bestmove 0000");
        return;
    }
    char text[8];
    moveToText(text, move);
    sendFormatted("bestmove %s\n", text);
    logFile.writeLine("-M: bestmove ", text, "\tscore: ", int(bestScore));
}

} // namespace

void printInfo(const IterationInfo& info) {
    char score[24];
    formatScore(score, sizeof score, info.score);
    const uint32_t    ms       = info.elapsedMs ? info.elapsedMs : 1;
    const uint64_t    nps      = info.nodes * 1000 / ms;
    const int         selDepth = info.selDepth > info.depth ? info.selDepth : info.depth;
    const std::string pv       = pvMoves(info.pv);
    sendFormatted("info depth %d seldepth %d score %s%s nodes %" PRIu64 " nps %" PRIu64
                  " time %u hashfull %d%s%s\n",
        info.depth, selDepth, score, info.failHigh ? " lowerbound" : "", info.nodes, nps,
        info.elapsedMs, ttUsagePermille(), pv.empty() ? "" : " pv ", pv.c_str());
}

bool isMoveText(std::string_view word) {
    if (word.size() != 4 && word.size() != 5) return false;
    if (word[0] < 'a' || word[0] > 'h' || word[1] < '1' || word[1] > '8') return false;
    if (word[2] < 'a' || word[2] > 'h' || word[3] < '1' || word[3] > '8') return false;
    return word.size() == 4 || std::strchr("qrbn", word[4]);
}

void goCommand(const Words& words, InputReader& reader) {
    const GoLimits limits = readGoLimits(words);
    stopEngine();
    if (!positionReady || !positionIsSound()) {
        sendInfoString("no position to search: send position first");
        sendBestMove(0);
        return;
    }
    // 1. A book move comes at once, unless the interface asked for a search without end or a mate.
    if (const HashEntry* entry = ttProbe(); uciOptions.ownBook && !limits.infinite && !limits.mate
        && entry && isBookEntry(*entry) && isLegalMove(entryMove(*entry))) {
        char text[8];
        moveToText(text, entryMove(*entry));
        logFile.writeLine("-M: move(book): ", text);
        sendFormatted("bestmove %s\n", text);
        bookMovePlayed = true;
        return;
    }
    // 2. The limits, with the clock's rules; the first search after the book gets more time.
    applyLimits(limits);
    if (bookMovePlayed) {
        bookMovePlayed = false;
        if (clockKnown) extendBudgetAfterBook();
    }
    // 3. Search, serving the input, until a limit, the clock or the interface ends it.
    watch.input           = &reader;
    watch.holdAnswer      = limits.infinite;
    watch.stopRequested   = false;
    watch.nextCurrentMove = Clock::now() + currentMoveInterval;
    watch.kept.clear();
    timedSearch(serveInputWhileSearching);
    searchNodeLimit = 0;
    if (!watch.kept.empty()) reader.putBack(std::move(watch.kept));
    watch.kept.clear();

    // 4. The answer. A root drawn by rule is not searched; it still needs a legal move.
    Move move = bestMove;
    if (move == repetitionMarker) {
        move = firstLegalMove();
    } else if (moveKind(move) != markerKind && !isLegalMove(move)) {
        logFile.writeLine("-M: search result not playable: ", int(move));
        move = firstLegalMove();
    }
    sendBestMove(move);
    returnToIdle();
}
