// The UCI session: another front end on the same engine thread, position, clock rules and log.
// Input is read a line at a time. While a search runs, this thread goes on reading (see
// ucisearch.cpp): "isready", "stop" and "quit" act at once, commands that change the game or the
// options stop the search before they are carried out, and everything else waits for the answer.
#include "frontend/uci.h"
#include "book/book.h"
#include "log/log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

UciOptions uciOptions;
bool       uciQuitRequested = false;

namespace {

constexpr size_t defaultHashMegabytes = (ttBucketBytes << (defaultTtHalfBits + 1)) >> 20;

// Set when the table or the book changed under the game: the next "position" sets up afresh, even
// for the same game, so that the book is loaded (or left out) again.
bool setUpAgain = true;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

// The text from the first to the last of words[from, to), as it stood in the line.
std::string_view wordSpan(const Words& words, size_t from, size_t to) {
    if (from >= to) return {};
    const char* begin = words[from].data();
    const char* end   = words[to - 1].data() + words[to - 1].size();
    return std::string_view(begin, size_t(end - begin));
}

// ---------------------------------------------------------------------------------------------
// The handshake and the options.

void sendIdentity() {
    sendFormatted("id name %s %s\n", engineName, engineVersion);
    sendToInterface("id author the Quelta developers\n");
    sendFormatted("option name Hash type spin default %zu min 1 max %zu\n", defaultHashMegabytes,
        ttMaxMegabytes());
    sendToInterface("option name Clear Hash type button\n");
    sendFormatted("option name Threads type spin default 1 min 1 max %d\n", maxSearchThreads);
    sendToInterface("option name OwnBook type check default true\n");
    sendFormatted("option name BookFile type string default %s\n", bookFileName);
    sendFormatted("option name Move Overhead type spin default %ld min 0 max %ld\n",
        defaultMoveOverheadMs, maxMoveOverheadMs);
    sendToInterface("option name Ponder type check default false\n");
    sendFormatted("option name MultiPV type spin default 1 min 1 max %d\n", maxSearchLines);
    sendToInterface("option name UCI_LimitStrength type check default false\n");
    sendFormatted("option name UCI_Elo type spin default %d min %d max %d\n", defaultLevelElo,
        weakestLevelElo, strongestLevelElo);
    sendToInterface("uciok\n");
}

// A check option's value: true or false in any case; anything else leaves it as it was.
bool readCheck(const char* name, std::string_view value, bool& option) {
    if (equalsIgnoringCase(value, "true"))
        option = true;
    else if (equalsIgnoringCase(value, "false"))
        option = false;
    else {
        sendInfoString("%s must be true or false, not %.*s", name, int(value.size()), value.data());
        return false;
    }
    return true;
}

// "setoption name NAME [value VALUE]": names in any case, and both may hold blanks.
void setOption(const Words& words) {
    size_t valueAt = words.size();
    for (size_t i = 2; i < words.size(); ++i)
        if (words[i] == "value") {
            valueAt = i;
            break;
        }
    if (words.size() < 3 || words[1] != "name" || valueAt == 2) {
        sendInfoString("setoption: expected setoption name NAME [value VALUE]");
        return;
    }
    // Names in any case, with any blanks between their words.
    std::string name;
    for (size_t i = 2; i < valueAt; ++i) {
        if (!name.empty()) name += ' ';
        name.append(words[i].data(), words[i].size());
    }
    const bool             hasValue = valueAt < words.size();
    const std::string_view value    = hasValue ? wordSpan(words, valueAt + 1, words.size()) : "";
    long long              number;

    if (equalsIgnoringCase(name, "Clear Hash")) {
        stopThinking();
        ttClear();
        setUpAgain = true; // the book's entries went with the rest
    } else if (!hasValue && !equalsIgnoringCase(name, "BookFile")
        && (equalsIgnoringCase(name, "Hash") || equalsIgnoringCase(name, "OwnBook")
            || equalsIgnoringCase(name, "Move Overhead") || equalsIgnoringCase(name, "Ponder")
            || equalsIgnoringCase(name, "MultiPV") || equalsIgnoringCase(name, "Threads")
            || equalsIgnoringCase(name, "UCI_LimitStrength")
            || equalsIgnoringCase(name, "UCI_Elo"))) {
        sendInfoString("option %s needs a value", name.c_str());
    } else if (equalsIgnoringCase(name, "Hash")) {
        const size_t most = ttMaxMegabytes();
        if (!parseWhole(value, 1, (long long)most, number)) {
            sendInfoString("Hash must be a whole number of megabytes from 1 to %zu, not %.*s", most,
                int(value.size()), value.data());
            return;
        }
        stopThinking();
        if (!ttResize(size_t(number))) {
            sendInfoString(
                "Hash: cannot allocate %lld MB; the table stays at %zu MB", number, ttMegabytes());
            return;
        }
        setUpAgain = true;
    } else if (equalsIgnoringCase(name, "Threads")) {
        if (!parseWhole(value, 1, maxSearchThreads, number)) {
            sendInfoString("Threads must be a whole number from 1 to %d, not %.*s",
                maxSearchThreads, int(value.size()), value.data());
            return;
        }
        // Read when a search begins: a search already running keeps its threads.
        setSearchThreads(int(number));
    } else if (equalsIgnoringCase(name, "OwnBook")) {
        if (!readCheck("OwnBook", value, uciOptions.ownBook)) return;
        setUpAgain = true; // the next set-up loads the book, or leaves it out
    } else if (equalsIgnoringCase(name, "Ponder")) {
        readCheck("Ponder", value, uciOptions.ponder);
    } else if (equalsIgnoringCase(name, "MultiPV")) {
        if (!parseWhole(value, 1, maxSearchLines, number)) {
            sendInfoString("MultiPV must be a whole number from 1 to %d, not %.*s; it stays %d",
                maxSearchLines, int(value.size()), value.data(), uciOptions.multiPv);
            return;
        }
        uciOptions.multiPv = int(number);
    } else if (equalsIgnoringCase(name, "UCI_LimitStrength")) {
        readCheck("UCI_LimitStrength", value, uciOptions.limitStrength);
    } else if (equalsIgnoringCase(name, "UCI_Elo")) {
        if (!parseWhole(value, weakestLevelElo, strongestLevelElo, number)) {
            sendInfoString("UCI_Elo must be a whole number from %d to %d, not %.*s; it stays %d",
                weakestLevelElo, strongestLevelElo, int(value.size()), value.data(),
                uciOptions.elo);
            return;
        }
        uciOptions.elo = int(number);
    } else if (equalsIgnoringCase(name, "BookFile")) {
        // UCI's way of sending an empty string; an empty name means no book at all.
        const std::string path = value == "<empty>" ? "" : std::string(value);
        if (!setOpeningBookFile(path.c_str())) {
            sendInfoString("BookFile: the path is too long");
            return;
        }
        setUpAgain = true;
    } else if (equalsIgnoringCase(name, "Move Overhead")) {
        if (!parseWhole(value, 0, maxMoveOverheadMs, number)) {
            sendInfoString("Move Overhead must be a whole number of milliseconds from 0 to %ld, "
                           "not %.*s",
                maxMoveOverheadMs, int(value.size()), value.data());
            return;
        }
        uciOptions.moveOverheadMs = long(number);
    } else {
        sendInfoString("unknown option: %s", name.c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// The game.

void forgetGame() {
    positionReady = false;
    setUpAgain    = true;
}

// A new game from text; false (and no position) when the set-up refuses it.
bool setUpGame(const std::string& text, bool initial) {
    bool       bookFailed = false;
    const bool loadBook   = uciOptions.ownBook && initial && openingBookFile[0];
    if (!setPosition(text.c_str(), loadBook, &bookFailed)) {
        forgetGame();
        return false;
    }
    if (bookFailed)
        sendInfoString("BOOK ERROR! %s is missing or not a whole book", openingBookFile);
    positionReady = true;
    setUpAgain    = false;
    return true;
}

// The interface's text of a move as the engine writes it: promotion letters in lower case.
std::string canonicalMoveText(std::string_view text) {
    std::string canonical(text);
    if (canonical.size() == 5) canonical[4] = char(std::tolower((unsigned char)canonical[4]));
    return canonical;
}

// "position startpos|fen FIELDS [moves M1 M2 ...]". A refused FEN leaves no position; an illegal
// move leaves the position after the moves before it.
void positionCommand(const Words& words) {
    stopThinking();
    size_t i = 1;
    if (i >= words.size() || (words[i] != "startpos" && words[i] != "fen")) {
        sendInfoString("position: expected startpos or fen");
        return;
    }
    const bool  initial = words[i++] == "startpos";
    std::string base    = initialPositionText;
    if (!initial) {
        // The set-up reads four fields; the move counters after them are not used.
        const size_t from = i;
        while (i < words.size() && words[i] != "moves") ++i;
        const size_t fields = i - from < 4 ? i - from : 4;
        base                = std::string(wordSpan(words, from, from + fields));
        if (fields == 0) {
            forgetGame();
            sendInfoString("position: fen without its fields; no position is set up");
            return;
        }
    }
    Words moves;
    if (i < words.size() && words[i] == "moves") {
        moves.assign(words.begin() + long(i) + 1, words.end());
    } else if (i < words.size()) {
        sendInfoString("position: expected moves, not %.*s; the words after it are ignored",
            int(words[i].size()), words[i].data());
    }

    // The same game again: take back what differs and play only the new moves, so the table keeps
    // what earlier searches of the game learnt.
    size_t     common   = 0;
    const bool sameGame = positionReady && !setUpAgain && base == gameSetUpText();
    if (sameGame) {
        const std::vector<Move>& played = gameMoves();
        while (common < played.size() && common < moves.size()
            && moveText(played[common]) == canonicalMoveText(moves[common]))
            ++common;
        if (!takeBackMoves(int(played.size() - common))) common = 0, setUpAgain = true;
    }
    if (!sameGame || setUpAgain) {
        common = 0;
        if (!setUpGame(base, initial)) {
            sendInfoString("illegal position: %s; no position is set up", base.c_str());
            return;
        }
    }
    for (size_t m = common; m < moves.size(); ++m) {
        const std::string text = canonicalMoveText(moves[m]);
        const Move        move = textToMove(text.c_str());
        if (!move || !isLegalMove(move)) {
            sendInfoString("illegal move %.*s (move %zu of the list); the position is the one "
                           "before it",
                int(moves[m].size()), moves[m].data(), m + 1);
            return;
        }
        applyGameMove(move);
    }
}

void newGame() {
    stopThinking();
    // The next "position" sets up afresh, which clears the table, the search's memory and the
    // pawn table, and loads the book.
    forgetGame();
    forgetBookMoves();
}

// Carries out one line read while the engine is idle.
void dispatch(const Words& words, InputReader& reader) {
    const std::string_view command = words[0];
    if (command == "uci")
        sendIdentity();
    else if (command == "isready")
        sendToInterface("readyok\n");
    else if (command == "setoption")
        setOption(words);
    else if (command == "ucinewgame")
        newGame();
    else if (command == "position")
        positionCommand(words);
    else if (command == "go")
        goCommand(words, reader);
    else if (command == "quit")
        uciQuitRequested = true;
    else if (command == "ponderhit")
        sendInfoString("ponderhit: no ponder search is running");
    else if (command == "stop" || command == "debug" || command == "register")
        return; // nothing runs, no debug output, nothing to register
}

void startUciSession() {
    std::fflush(nullptr);
    startSession();
    uciOptions       = {};
    uciQuitRequested = false;
    forgetGame();
    iterationListener = printInfo;
    sendIdentity();
}

} // namespace

void logWords(const Words& words) {
    for (std::string_view word : words)
        logFile.writeLine(fixedText::commandLine, std::string(word).c_str());
}

[[gnu::format(printf, 1, 2)]] void sendInfoString(const char* format, ...) {
    char    text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    sendFormatted("info string %s\n", text);
    logFile.writeLine("-M: info string ", text);
}

Words fromFirstCommand(const Words& words, bool tellSkipped) {
    static constexpr std::string_view commands[] = { "uci", "isready", "setoption", "ucinewgame",
        "position", "go", "quit", "ponderhit", "stop", "debug", "register" };
    for (size_t i = 0; i < words.size(); ++i) {
        if (std::find(std::begin(commands), std::end(commands), words[i]) != std::end(commands))
            return Words(words.begin() + long(i), words.end());
        if (tellSkipped)
            sendInfoString("unknown command: %.*s", int(words[i].size()), words[i].data());
    }
    return {};
}

void uciSession(InputReader& reader) {
    startUciSession();
    std::string line;
    while (!uciQuitRequested && reader.nextLine(line)) {
        const Words all = splitWords(line);
        if (all.empty()) continue;
        logWords(all);
        const Words words = fromFirstCommand(all, true);
        if (!words.empty()) dispatch(words, reader);
    }
    endSession();
}