// The xboard session: the start-up hand-shake and the command loop, one whitespace-delimited word
// at a time, matched against a table in a fixed order.
#include "frontend/xboard.h"
#include "log/log.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

bool positionReady = false;

namespace {

// "test" thinks on the initial position without a time limit, broken only by a search that ends
// by itself.
constexpr double maxSecondsPerMove = 86400.0;
constexpr long   maxTableMegabytes = 1L << 30;

void send(const char* line) { sendToInterface(line); }

void sendError(const char* kind, const char* command) {
    sendFormatted("Error (%s): %s\n", kind, command);
}

// The whitespace-separated fields of the rest of the line. Arguments are read from their own line
// only, so that a missing one never swallows the next command.
int lineFields(CommandInput& in, char* line, char** fields, int capacity) {
    in.readRestOfLine(line, lineBufferSize);
    int count = 0;
    for (char* token = std::strtok(line, " \t\r\n"); token && count < capacity;
         token       = std::strtok(nullptr, " \t\r\n"))
        fields[count++] = token;
    return count;
}

// The one whole number from low to high that is all the rest of the line holds; otherwise the
// command's "bad value" error and false.
bool readArgument(CommandInput& in, const char* command, long low, long high, long& value) {
    char      line[lineBufferSize];
    char*     fields[2];
    long long n;
    if (lineFields(in, line, fields, 2) == 1 && parseWhole(fields[0], low, high, n)) {
        value = long(n);
        return true;
    }
    sendError("bad value", command);
    return false;
}

bool readyToThink(const char* command) {
    if (!positionReady) {
        sendFormatted("Error (no position): %s\n", command);
        return false;
    }
    if (!positionIsSound()) {
        sendFormatted("Error (illegal position): %s\n", command);
        return false;
    }
    return true;
}

// A set-up from the interface: the book error, if any, is the user's to know.
bool setUpGame(const char* fen) {
    bool       bookFailed = false;
    const bool accepted   = setPosition(fen, true, &bookFailed);
    if (bookFailed) {
        send("tellusererror BOOK ERROR!\n");
        logFile.writeLine("-\ttellusererror BOOK ERROR!\n");
    }
    return accepted;
}

void setUpInitialPosition() { positionReady = setUpGame(initialPositionText) || positionReady; }

// The limits of a turn under the session's settings. Before the interface has reported a clock a
// turn has no time at all, unless a fixed time a move is set.
SearchLimits turnLimits(const XboardSession& session) {
    SearchLimits limits = session.limits;
    if (!limits.clockKnown && !limits.moveTimeMs) limits.clockKnown = true, limits.clockMs = 0;
    return limits;
}

// ---------------------------------------------------------------------------------------------
// The commands.

using Handler = void (*)(XboardSession& session, const char* word);

// "time N [otim M]": the engine's clock in centiseconds; otim is taken only when it is really
// there.
void timeCommand(XboardSession& session, const char*) {
    char      word[wordBufferSize];
    long long centiseconds = 0;
    if (!session.in.readWord(word)) return;
    if (!parseWhole(word, LLONG_MIN, LLONG_MAX, centiseconds)) {
        session.in.putBack(word);
        return;
    }
    // Past about eleven days every clock is the same to the rules.
    constexpr long long longestClockCentiseconds = 100000000;
    if (centiseconds > longestClockCentiseconds) centiseconds = longestClockCentiseconds;
    session.limits.clockKnown = true;
    session.limits.clockMs    = clockFromMs(centiseconds * msPerCentisecond);
    if (!session.in.readWord(word)) return;
    if (std::strcmp(word, "otim") != 0) {
        session.in.putBack(word);
        return;
    }
    long long opponent;
    if (session.in.readWord(word) && !parseWhole(word, LLONG_MIN, LLONG_MAX, opponent))
        session.in.putBack(word);
}

void moveCommand(XboardSession& session, const char* word) {
    const Move move = textToMove(word);
    if (!positionReady) {
        sendFormatted("Illegal move (no position): %s\n", word);
    } else if (!positionIsSound()) {
        sendFormatted("Illegal move (illegal position): %s\n", word);
    } else if (!isLegalMove(move)) {
        sendFormatted("Illegal move: %s\n", word);
    } else {
        applyGameMove(move);
        if (!session.forceMode && !session.analyzing) thinkAndReply(session, turnLimits(session));
    }
}

void goCommand(XboardSession& session, const char*) {
    session.analyzing = false;
    updateThinkingOutput(session);
    stopThinking();
    session.forceMode = true;
    if (readyToThink("go")) thinkAndReply(session, turnLimits(session));
}

void newCommand(XboardSession& session, const char*) {
    stopThinking();
    setUpInitialPosition();
    session.forceMode = false;
}

// The result and its comment end the game; none of their words is a command.
void resultCommand(XboardSession& session, const char* word) {
    session.in.skipRestOfLine();
    newCommand(session, word);
}

// "level MPS BASE INC", read as one line: BASE may be minutes:seconds, INC may have decimals. A new
// control ends a fixed time and a depth limit.
void levelCommand(XboardSession& session, const char*) {
    char         line[lineBufferSize];
    char*        fields[3]         = {};
    const int    count             = lineFields(session.in, line, fields, 3);
    const long   moves             = count >= 1 ? std::strtol(fields[0], nullptr, 10) : 0;
    const double increment         = count >= 3 ? std::strtod(fields[2], nullptr) : 0.0;
    session.limits.movesPerControl = controlMoves(moves);
    session.limits.incrementMs     = incrementFromSeconds(increment);
    session.limits.moveTimeMs      = 0;
    session.limits.depth           = deepestIteration;
}

void forceCommand(XboardSession& session, const char*) {
    stopThinking();
    session.forceMode = true;
}

void setboardCommand(XboardSession& session, const char*) {
    stopThinking();
    session.forceMode = true;
    char line[lineBufferSize];
    if (!session.in.readRestOfLine(line, sizeof line)) {
        logFile.writeLine("setboard (line too long)");
        logFile.writeLine("-M: tellusererror Illegal position");
        return;
    }
    logFile.writeLine("setboard ", line);
    if (setUpGame(line))
        positionReady = true;
    else
        logFile.writeLine("-M: tellusererror Illegal position");
}

void quitCommand(XboardSession& session, const char*) { session.quitRequested = true; }

void sideCommand(XboardSession& session, const char* word) {
    stopThinking();
    session.forceMode = true;
    setSideToMove(word[0] == 'w' ? white : black);
}

void benchmarkCommand(XboardSession&, const char*) { send("Define __STAT\n"); }

void testCommand(XboardSession& session, const char*) {
    session.analyzing = false;
    updateThinkingOutput(session);
    stopThinking();
    setUpInitialPosition();
    session.forceMode = false;
    // No clock: the search runs until it ends by itself.
    SearchLimits limits = session.limits;
    limits.clockKnown   = false;
    limits.moveTimeMs   = 0;
    thinkAndReply(session, limits);
}

// The feature named there is not a command.
void featureReplyCommand(XboardSession& session, const char*) { session.in.skipRestOfLine(); }

// "ping N": every earlier command has taken effect by the time this one is read.
void pingCommand(XboardSession& session, const char*) {
    long n;
    if (readArgument(session.in, "ping", LONG_MIN, LONG_MAX, n)) sendFormatted("pong %ld\n", n);
}

void postCommand(XboardSession& session, const char* word) {
    session.postThinking = std::strcmp(word, "post") == 0;
    updateThinkingOutput(session);
}

void analyzeCommand(XboardSession& session, const char*) {
    if (!readyToThink("analyze")) return;
    session.analyzing = true;
    updateThinkingOutput(session);
}

void exitCommand(XboardSession& session, const char*) {
    if (session.analyzing) {
        session.analyzing = false;
        updateThinkingOutput(session);
    }
    stopThinking();
    session.forceMode = true;
}

void statusCommand(XboardSession& session, const char*) {
    if (session.analyzing)
        sendAnalysisStatus();
    else
        sendError("not analyzing", ".");
}

// "undo" takes back one ply, "remove" two; the engine goes on in the mode it was in.
void takeBackCommand(XboardSession&, const char* word) {
    const bool undo = std::strcmp(word, "undo") == 0;
    stopThinking();
    if (!positionReady || !takeBackMoves(undo ? 1 : 2)) sendError("no move to undo", word);
}

// "st SECONDS": a fixed time for every move, until the next "level" or "st".
void fixedTimeCommand(XboardSession& session, const char*) {
    char         line[lineBufferSize];
    char*        fields[2];
    char*        end     = nullptr;
    const int    count   = lineFields(session.in, line, fields, 2);
    const double seconds = count == 1 ? std::strtod(fields[0], &end) : 0.0;
    if (count != 1 || *end || !(seconds > 0.0) || seconds > maxSecondsPerMove) {
        sendError("bad value", "st");
        return;
    }
    const double ms           = seconds * msPerSecond + 0.5;
    session.limits.moveTimeMs = ms < 1.0 ? 1 : uint32_t(ms);
}

// "sd DEPTH": iterations stop after this depth, until the next "sd" or "level".
void depthCommand(XboardSession& session, const char*) {
    long depth;
    if (readArgument(session.in, "sd", 1, deepestIteration, depth))
        session.limits.depth = int(depth);
}

// "memory MB": the table is replaced by one of at most this size. The book's entries go with the
// old table; the next "new" stores them again.
void memoryCommand(XboardSession& session, const char*) {
    long megabytes;
    if (!readArgument(session.in, "memory", 1, maxTableMegabytes, megabytes)) return;
    stopThinking();
    if (!ttResize(size_t(megabytes))) sendError("cannot allocate", "memory");
}

// Edit mode, for interfaces that set up positions piece by piece: "#" empties the board, "c"
// changes the colour, "Pe4" puts a piece ("xe4" empties the square), "." ends it. The side to
// move stays; castling is allowed where king and rook stand at home.
void editCommand(XboardSession& session, const char*) {
    stopThinking();
    session.forceMode = true;
    char board8x8[64];
    for (Square s = 0; s < 64; ++s) {
        static constexpr char letters[] = ".PpNnBbRrQqKk";
        board8x8[s]                     = board[s] == empty ? '.' : letters[board[s]];
    }
    if (whiteKingSquare != noKing) board8x8[whiteKingSquare] = 'K';
    if (blackKingSquare != noKing) board8x8[blackKingSquare] = 'k';
    bool whitePieces = true;
    char word[wordBufferSize];
    while (session.in.readWord(word)) {
        logFile.writeLine("::cmd:: ", word);
        if (std::strcmp(word, ".") == 0) break;
        if (std::strcmp(word, "#") == 0) {
            std::memset(board8x8, '.', sizeof board8x8);
        } else if (std::strcmp(word, "c") == 0) {
            whitePieces = !whitePieces;
        } else if (std::strlen(word) == 3 && std::strchr("PNBRQKX", std::toupper(word[0]))) {
            const Square square = squareFromText(word + 1);
            if (square == noSquare) continue;
            const char piece = char(std::toupper(word[0]));
            board8x8[square] = piece == 'X' ? '.' : whitePieces ? piece : char(std::tolower(piece));
        }
    }
    char fen[128], *p = fen;
    for (int row = 0; row < 8; ++row) {
        int emptyRun = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board8x8[8 * row + file];
            if (c == '.') {
                ++emptyRun;
                continue;
            }
            if (emptyRun) *p++ = char('0' + emptyRun), emptyRun = 0;
            *p++ = c;
        }
        if (emptyRun) *p++ = char('0' + emptyRun);
        *p++ = row < 7 ? '/' : ' ';
    }
    *p++ = gameSideToMove == white ? 'w' : 'b';
    std::strcpy(p, " KQkq -"); // the set-up keeps only the rights whose pieces stand at home
    if (setPosition(fen, false))
        positionReady = true;
    else
        logFile.writeLine("-M: tellusererror Illegal position");
}

// ---------------------------------------------------------------------------------------------
// The table, tested in this order. A prefix row matches any word that begins with its keyword, as
// interfaces of old sent them; an exact row only the word itself. The move row matches a word
// that reads as a move.

enum class Match { prefix, exact, move };

struct Command {
    const char* keyword;
    Match       match;
    Handler     handler;
    // Analysis stops before the command and starts again after it (it searches the game as the
    // command leaves it).
    bool restartsAnalysis;
    // Arriving while the engine thinks about its move, it drops the move: it changes the game or
    // stops the engine.
    bool dropsMove;
};

// clang-format off
constexpr Command commands[] = {
    { "time",      Match::prefix, timeCommand,         false, false },
    { nullptr,     Match::move,   moveCommand,         true,  false },
    { "go",        Match::prefix, goCommand,           true,  false },
    { "new",       Match::prefix, newCommand,          true,  true  },
    { "result",    Match::prefix, resultCommand,       true,  true  },
    { "level",     Match::prefix, levelCommand,        false, false },
    { "force",     Match::prefix, forceCommand,        true,  true  },
    { "setboard",  Match::prefix, setboardCommand,     true,  true  },
    { "quit",      Match::prefix, quitCommand,         true,  true  },
    { "white",     Match::prefix, sideCommand,         true,  true  },
    { "black",     Match::prefix, sideCommand,         true,  true  },
    { "benchmark", Match::exact,  benchmarkCommand,    false, false },
    { "test",      Match::exact,  testCommand,         true,  false },
    { "accepted",  Match::prefix, featureReplyCommand, false, false },
    { "rejected",  Match::prefix, featureReplyCommand, false, false },
    { "ping",      Match::exact,  pingCommand,         false, false },
    { "post",      Match::exact,  postCommand,         false, false },
    { "nopost",    Match::exact,  postCommand,         false, false },
    { "analyze",   Match::exact,  analyzeCommand,      true,  false },
    { "exit",      Match::exact,  exitCommand,         true,  true  },
    { ".",         Match::exact,  statusCommand,       false, false },
    { "undo",      Match::exact,  takeBackCommand,     true,  true  },
    { "remove",    Match::exact,  takeBackCommand,     true,  true  },
    { "st",        Match::exact,  fixedTimeCommand,    false, false },
    { "sd",        Match::exact,  depthCommand,        false, false },
    { "memory",    Match::exact,  memoryCommand,       true,  false },
    { "edit",      Match::exact,  editCommand,         true,  true  },
};
// clang-format on

const Command* findCommand(const char* word) {
    for (const Command& c : commands) {
        const bool matches = c.match == Match::move ? textToMove(word) != 0
            : c.match == Match::exact               ? std::strcmp(word, c.keyword) == 0
                                      : std::strncmp(word, c.keyword, std::strlen(c.keyword)) == 0;
        if (matches) return &c;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Start-up.

void startUp(CommandInput& in) {
    std::fflush(nullptr);
    char word[wordBufferSize] = {};
    if (!in.readWord(word) || std::strncmp(word, "xboard", 6) != 0)
        send("Engine works only with xboard protocol ver. 2\n");
    logFile.writeLine("::cmd:: ", word);
    send("\n");
    send("feature done=0\n");
    send("feature setboard=1\n");
    startSession();
    sendFormatted("feature myname=\"%s %s\" ping=1 sigint=0 sigterm=0 analyze=1 memory=1 "
                  "variants=\"normal\"\n",
        engineName, engineVersion);
    send("feature done=1\n");
}

} // namespace

bool dropsTheMove(const char* word) {
    const Command* command = findCommand(word);
    return command && command->dropsMove;
}

void commandLoop(FILE* input) {
    InputReader  reader(input);
    CommandInput in(reader);
    // "uci" opens the other protocol; any other first word is left for the xboard start-up.
    char first[wordBufferSize] = {};
    if (in.readWord(first)) {
        if (std::strcmp(first, "uci") == 0) {
            logFile.writeLine("::cmd:: ", first);
            in.skipRestOfLine();
            uciSession(reader);
            return;
        }
        in.putBack(first);
    }
    xboardSession(in, reader);
}

void xboardSession(CommandInput& in, InputReader& reader) {
    XboardSession session { in, reader, {}, true, false, false, false };
    startUp(in);
    updateThinkingOutput(session);
    char word[wordBufferSize] = {};
    // The end of input is a quit: nobody is left to send one.
    while (!session.quitRequested && in.readWord(word)) {
        logFile.writeLine("::cmd:: ", word);
        const Command* command = findCommand(word);
        if (!command) continue;
        const bool restartAnalysis = session.analyzing && command->restartsAnalysis;
        if (restartAnalysis) stopThinking();
        command->handler(session, word);
        if (session.analyzing && (restartAnalysis || command->handler == analyzeCommand)
            && !session.quitRequested && positionReady && positionIsSound())
            startAnalysis();
    }
    session.analyzing = false;
    updateThinkingOutput(session);
    endSession();
}
