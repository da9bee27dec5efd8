// The start-up hand-shake and the command loop: one whitespace-delimited word at a time, matched
// by prefix in a fixed order.
#include "engine/engine.h"
#include "frontend/frontend.h"
#include "log/log.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

bool positionReady = false;

namespace {

constexpr char initialPosition[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr int  wordBufferSize    = 256;
constexpr int  lineBufferSize    = 255; // 254 characters and the terminator
// "test" thinks as if about 478 days were left on the clock: a long think, broken only by a
// search that ends by itself.
constexpr uint32_t testCommandClockCentiseconds = 4123456689u;

// Reads words and line rests from the interface. Overlong words are cut at the buffer; the cut
// part is dropped, never read as a further command. One word can be put back.
class CommandInput {
public:
    explicit CommandInput(FILE* in)
        : input(in) { }

    bool readWord(char* word) {
        if (hasPending) {
            std::memcpy(word, pending, sizeof pending);
            hasPending = false;
            return true;
        }
        int c;
        do c = std::getc(input);
        while (c != EOF && std::isspace(c));
        if (c == EOF) return false;
        int length = 0;
        while (c != EOF && !std::isspace(c)) {
            if (length < wordBufferSize - 1) word[length++] = char(c);
            c = std::getc(input);
        }
        word[length] = '\0';
        // The delimiter stays unread: the rest of a "setboard" line begins with its blank and
        // ends with its line end.
        if (c != EOF) std::ungetc(c, input);
        return true;
    }

    void putBack(const char* word) {
        std::strncpy(pending, word, sizeof pending - 1);
        pending[sizeof pending - 1] = '\0';
        hasPending                  = true;
    }

    // The rest of the current line, its line end included. False when it does not fit; the whole
    // line is consumed either way.
    bool readRestOfLine(char* line, int capacity) {
        int  length = 0, c;
        bool fits   = true;
        while ((c = std::getc(input)) != EOF) {
            if (length < capacity - 1)
                line[length++] = char(c);
            else
                fits = false;
            if (c == '\n') break;
        }
        line[length] = '\0';
        return fits;
    }

    void skipRestOfLine() {
        int c;
        while ((c = std::getc(input)) != EOF && c != '\n') { }
    }

private:
    FILE* input;
    char  pending[wordBufferSize] = {};
    bool  hasPending              = false;
};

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

// The interface sets the side to move directly. A real change invalidates what belonged to the
// other side: the en passant square and the history, whose parity no longer fits.
void setSide(Color side) {
    if (sideToMove == side) return;
    sideToMove     = side;
    gameSideToMove = side;
    epSquare = gameEpSquare = 0;
    recomputeKeys();
    restartHistory();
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

} // namespace

void startUp(FILE* input) {
    bookMovePlayed = false;
    engineState    = waitState;
    std::fflush(nullptr);
    char         word[wordBufferSize] = {};
    CommandInput in(input);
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
    send("feature done=1\n");
}

void commandLoop(FILE* input) {
    startUp(input);
    stopEngine();
    engineState = forceState;
    CommandInput in(input);
    char         word[wordBufferSize] = {};
    char         line[lineBufferSize];
    for (;;) {
        // The end of input is a quit: nobody is left to send one.
        if (!in.readWord(word)) break;
        logFile.writeLine("::cmd:: ", word);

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
                if (engineState.load() == waitState) thinkAndReply();
            }
        } else if (beginsWith(word, "go")) {
            stopEngine();
            if (readyToThink("go")) thinkAndReply();
        } else if (beginsWith(word, "new")) {
            newGame();
        } else if (beginsWith(word, "result")) {
            // The result and its comment end the game; none of their words is a command.
            in.skipRestOfLine();
            newGame();
        } else if (beginsWith(word, "level")) {
            levelCommand(in);
        } else if (beginsWith(word, "force")) {
            stopEngine();
        } else if (beginsWith(word, "setboard")) {
            stopEngine();
            if (!in.readRestOfLine(line, sizeof line)) {
                logFile.writeLine("setboard (line too long)");
                logFile.writeLine("-M: tellusererror Illegal position");
                continue;
            }
            logFile.writeLine("setboard ", line);
            if (setUpGame(line))
                positionReady = true;
            else
                logFile.writeLine("-M: tellusererror Illegal position");
        } else if (beginsWith(word, "quit")) {
            break;
        } else if (beginsWith(word, "white")) {
            stopEngine();
            setSide(white);
        } else if (beginsWith(word, "black")) {
            stopEngine();
            setSide(black);
        } else if (std::strcmp(word, "benchmark") == 0) {
            send("Define __STAT\n");
        } else if (std::strcmp(word, "test") == 0) {
            stopEngine();
            positionReady = setUpGame(initialPosition) || positionReady;
            moveBudgetMs  = incrementMs + (testCommandClockCentiseconds / movesPerControl) * 10;
            clockKnown    = false;
            stopEngine();
            thinkAndReply();
        } else if (beginsWith(word, "accepted") || beginsWith(word, "rejected")) {
            // The feature named there is not a command.
            in.skipRestOfLine();
        }
    }
    quitSequence();
}
