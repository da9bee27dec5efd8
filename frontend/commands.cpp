// The start-up hand-shake and the command loop: one whitespace-delimited word at a time, matched
// by prefix in a fixed order.
#include "engine/engine.h"
#include "frontend/frontend.h"
#include "log/log.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

bool positionReady = false;

namespace {

constexpr const char* initialPosition = initialPositionText;
// "test" thinks as if about 478 days were left on the clock: a long think, broken only by a
// search that ends by itself.
constexpr uint32_t testCommandClockCentiseconds = 4123456689u;

bool beginsWith(const char* word, const char* keyword) {
    return std::strncmp(word, keyword, std::strlen(keyword)) == 0;
}

// A whole number word; false (and value untouched) for anything else.
bool parseNumber(const char* word, long& value) {
    char*      end;
    const long n = std::strtol(word, &end, 10);
    if (end == word || *end) return false;
    value = n;
    return true;
}

void send(const char* line) { sendToInterface(line); }

// "time N [otim M]": the budget from the own clock; otim is taken only when it is really there.
void timeCommand(CommandInput& in) {
    char word[wordBufferSize];
    long centiseconds = 0;
    if (!in.readWord(word)) return;
    if (!parseNumber(word, centiseconds)) {
        in.putBack(word);
        return;
    }
    setClock(centiseconds);
    if (!in.readWord(word)) return;
    if (std::strcmp(word, "otim") != 0) {
        in.putBack(word);
        return;
    }
    long opponent;
    if (in.readWord(word) && !parseNumber(word, opponent)) in.putBack(word);
}

// "level MPS BASE INC", read as one line: BASE may be minutes:seconds, INC may have decimals.
void levelCommand(CommandInput& in) {
    char line[lineBufferSize];
    in.readRestOfLine(line, sizeof line);
    char* fields[3] = {};
    int   count     = 0;
    for (char* token = std::strtok(line, " \t\r\n"); token && count < 3;
         token       = std::strtok(nullptr, " \t\r\n"))
        fields[count++] = token;
    const long   moves     = fields[0] ? std::strtol(fields[0], nullptr, 10) : 0;
    const double increment = fields[2] ? std::strtod(fields[2], nullptr) : 0.0;
    setTimeControl(moves, increment);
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

void newGame() {
    stopEngine();
    positionReady = setUpGame(initialPosition) || positionReady;
    engineState   = waitState;
}

void quitSequence() { endEngineThread(); }

// ---------------------------------------------------------------------------------------------
// Commands beyond the basic table. Their arguments are read from their own line only, so that a
// missing one never swallows the next command.

// The whitespace-separated fields of the rest of the line; false when it is too long.
int lineFields(CommandInput& in, char* line, char** fields, int capacity) {
    in.readRestOfLine(line, lineBufferSize);
    int count = 0;
    for (char* token = std::strtok(line, " \t\r\n"); token && count < capacity;
         token       = std::strtok(nullptr, " \t\r\n"))
        fields[count++] = token;
    return count;
}

void sendError(const char* kind, const char* command) {
    sendFormatted("Error (%s): %s\n", kind, command);
}

// The one whole number from low to high that is all the rest of the line holds; otherwise the
// command's "bad value" error and false.
bool readArgument(CommandInput& in, const char* command, long low, long high, long& value) {
    char  line[lineBufferSize];
    char* fields[2];
    if (lineFields(in, line, fields, 2) == 1 && parseNumber(fields[0], value) && value >= low
        && value <= high)
        return true;
    sendError("bad value", command);
    return false;
}

// "ping N": every earlier command has taken effect by the time this one is read.
void pingCommand(CommandInput& in) {
    long n;
    if (readArgument(in, "ping", LONG_MIN, LONG_MAX, n)) sendFormatted("pong %ld\n", n);
}

constexpr double maxSecondsPerMove = 86400.0;
constexpr long   maxTableMegabytes = 1L << 30;

// "st SECONDS": a fixed time for every move, until the next "level" or "st".
void fixedTimeCommand(CommandInput& in) {
    char         line[lineBufferSize];
    char*        fields[2];
    char*        end     = nullptr;
    const int    count   = lineFields(in, line, fields, 2);
    const double seconds = count == 1 ? std::strtod(fields[0], &end) : 0.0;
    if (count != 1 || *end || !(seconds > 0.0) || seconds > maxSecondsPerMove) {
        sendError("bad value", "st");
        return;
    }
    const double ms = seconds * 1000.0 + 0.5;
    fixedMoveMs     = ms < 1.0 ? 1 : uint32_t(ms);
}

// "sd DEPTH": iterations stop after this depth, until the next "sd".
void depthCommand(CommandInput& in) {
    long depth;
    if (readArgument(in, "sd", 1, noDepthLimit, depth)) searchDepthLimit = int(depth);
}

// "memory MB": the table is replaced by one of at most this size. The book's entries go with the
// old table; the next "new" stores them again.
void memoryCommand(CommandInput& in) {
    long megabytes;
    if (!readArgument(in, "memory", 1, maxTableMegabytes, megabytes)) return;
    if (!ttResize(size_t(megabytes))) sendError("cannot allocate", "memory");
}

// "undo" takes back one ply, "remove" two; the engine goes on in the mode it was in.
void takeBackCommand(const char* command, int plies) {
    const uint32_t mode = engineState.load();
    stopEngine();
    if (!positionReady || !takeBackMoves(plies)) sendError("no move to undo", command);
    engineState = mode == waitState ? waitState : forceState;
}

// Edit mode, for interfaces that set up positions piece by piece: "#" empties the board, "c"
// changes the colour, "Pe4" puts a piece ("xe4" empties the square), "." ends it. The side to
// move stays; castling is allowed where king and rook stand at home.
void editCommand(CommandInput& in) {
    stopEngine();
    char board8x8[64];
    for (Square s = 0; s < 64; ++s) {
        static constexpr char letters[] = ".PpNnBbRrQqKk";
        board8x8[s]                     = board[s] == empty ? '.' : letters[board[s]];
    }
    if (whiteKingSquare != noKing) board8x8[whiteKingSquare] = 'K';
    if (blackKingSquare != noKing) board8x8[blackKingSquare] = 'k';
    bool whitePieces = true;
    char word[wordBufferSize];
    while (in.readWord(word)) {
        logFile.writeLine("::cmd:: ", word);
        if (std::strcmp(word, ".") == 0) break;
        if (std::strcmp(word, "#") == 0) {
            std::memset(board8x8, '.', sizeof board8x8);
        } else if (std::strcmp(word, "c") == 0) {
            whitePieces = !whitePieces;
        } else if (std::strlen(word) == 3 && std::strchr("PNBRQKX", std::toupper(word[0]))
            && word[1] >= 'a' && word[1] <= 'h' && word[2] >= '1' && word[2] <= '8') {
            const int  square = (word[1] - 'a') + 8 * ('8' - word[2]);
            const char piece  = char(std::toupper(word[0]));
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
// Analysis: a search without end on the game's position, restarted whenever the game changes.

void startAnalysis() {
    stopEngine();
    if (!positionReady || !positionIsSound()) return;
    startThinking(noDepthLimit);
}

// Whether a word read during analysis changes the game or the engine, so the search must stop
// before it is carried out. Everything else (clock settings, ping, post, ".") leaves it running.
bool touchesTheGame(const char* word) {
    static constexpr const char* commands[] = { "go", "new", "result", "force", "setboard", "quit",
        "white", "black", "test", "undo", "remove", "edit", "exit", "memory", "analyze" };
    for (const char* command : commands)
        if (beginsWith(word, command)) return true;
    return textToMove(word) != 0;
}

// ---------------------------------------------------------------------------------------------
// Start-up and the loop.

void startUp(CommandInput& in) {
    bookMovePlayed = false;
    engineState    = waitState;
    std::fflush(nullptr);
    char word[wordBufferSize] = {};
    if (!in.readWord(word) || std::strncmp(word, "xboard", 6) != 0)
        send("Engine works only with xboard protocol ver. 2\n");
    logFile.writeLine("::cmd:: ", word);
    send("\n");
    send("feature done=0\n");
    send("feature setboard=1\n");
    engineState = waitState;
    createEngineSignals();
    startEngineThread();
    initEngine();
    sendFormatted("feature myname=\"%s %s\" ping=1 sigint=0 sigterm=0 analyze=1 memory=1 "
                  "variants=\"normal\"\n",
        engineName, engineVersion);
    send("feature done=1\n");
}

} // namespace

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
    startUp(in);
    stopEngine();
    engineState  = forceState;
    analyzing    = false;
    postThinking = false;
    updateThinkingOutput();
    char word[wordBufferSize] = {};
    char line[lineBufferSize];
    for (;;) {
        // The end of input is a quit: nobody is left to send one.
        if (!in.readWord(word)) break;
        logFile.writeLine("::cmd:: ", word);

        const bool restartAnalysis = analyzing && touchesTheGame(word);
        if (restartAnalysis) stopEngine();

        if (beginsWith(word, "time")) {
            timeCommand(in);
        } else if (Move move = textToMove(word)) {
            if (!positionReady) {
                sendFormatted("Illegal move (no position): %s\n", word);
            } else if (!positionIsSound()) {
                sendFormatted("Illegal move (illegal position): %s\n", word);
            } else if (!isLegalMove(move)) {
                sendFormatted("Illegal move: %s\n", word);
            } else {
                applyGameMove(move);
                if (engineState.load() == waitState && !analyzing) thinkAndReply(reader);
            }
        } else if (beginsWith(word, "go")) {
            analyzing = false;
            updateThinkingOutput();
            stopEngine();
            if (readyToThink("go")) thinkAndReply(reader);
        } else if (beginsWith(word, "new")) {
            newGame();
        } else if (beginsWith(word, "result")) {
            // The result and its comment end the game; none of their words is a command.
            in.skipRestOfLine();
            newGame();
        } else if (beginsWith(word, "level")) {
            // A new control ends a fixed time and a depth limit.
            levelCommand(in);
            fixedMoveMs      = 0;
            searchDepthLimit = noDepthLimit;
        } else if (beginsWith(word, "force")) {
            stopEngine();
        } else if (beginsWith(word, "setboard")) {
            stopEngine();
            if (!in.readRestOfLine(line, sizeof line)) {
                logFile.writeLine("setboard (line too long)");
                logFile.writeLine("-M: tellusererror Illegal position");
            } else {
                logFile.writeLine("setboard ", line);
                if (setUpGame(line))
                    positionReady = true;
                else
                    logFile.writeLine("-M: tellusererror Illegal position");
            }
        } else if (beginsWith(word, "quit")) {
            break;
        } else if (beginsWith(word, "white")) {
            stopEngine();
            setSideToMove(white);
        } else if (beginsWith(word, "black")) {
            stopEngine();
            setSideToMove(black);
        } else if (std::strcmp(word, "benchmark") == 0) {
            send("Define __STAT\n");
        } else if (std::strcmp(word, "test") == 0) {
            analyzing = false;
            updateThinkingOutput();
            stopEngine();
            positionReady = setUpGame(initialPosition) || positionReady;
            moveBudgetMs  = incrementMs + (testCommandClockCentiseconds / movesPerControl) * 10;
            clockKnown    = false;
            stopEngine();
            thinkAndReply(reader);
        } else if (beginsWith(word, "accepted") || beginsWith(word, "rejected")) {
            // The feature named there is not a command.
            in.skipRestOfLine();
        } else if (std::strcmp(word, "ping") == 0) {
            pingCommand(in);
        } else if (std::strcmp(word, "post") == 0) {
            postThinking = true;
            updateThinkingOutput();
        } else if (std::strcmp(word, "nopost") == 0) {
            postThinking = false;
            updateThinkingOutput();
        } else if (std::strcmp(word, "analyze") == 0) {
            if (readyToThink("analyze")) {
                analyzing = true;
                updateThinkingOutput();
            }
        } else if (std::strcmp(word, "exit") == 0) {
            if (analyzing) {
                analyzing = false;
                updateThinkingOutput();
            }
            stopEngine();
        } else if (std::strcmp(word, ".") == 0) {
            if (analyzing)
                sendAnalysisStatus();
            else
                sendError("not analyzing", ".");
        } else if (std::strcmp(word, "undo") == 0) {
            takeBackCommand("undo", 1);
        } else if (std::strcmp(word, "remove") == 0) {
            takeBackCommand("remove", 2);
        } else if (std::strcmp(word, "st") == 0) {
            fixedTimeCommand(in);
        } else if (std::strcmp(word, "sd") == 0) {
            depthCommand(in);
        } else if (std::strcmp(word, "memory") == 0) {
            memoryCommand(in);
        } else if (std::strcmp(word, "edit") == 0) {
            editCommand(in);
        }

        if (analyzing && (restartAnalysis || std::strcmp(word, "analyze") == 0)) startAnalysis();
    }
    analyzing = false;
    updateThinkingOutput();
    quitSequence();
}
