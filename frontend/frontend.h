// The protocol front end: the entry and command loop, move and position text, game moves, the
// engine's reply, and the log. Everything here runs on the command thread, except the log, which
// both threads write a whole line at a time.
#pragma once

#include "position/types.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

// ---------------------------------------------------------------------------------------------
// The log. Each line is assembled privately and written whole under the lock, then flushed, so
// the two threads never split each other's lines and a killed process leaves a complete log.

struct Hex32 {
    uint32_t value;
};

// A line under construction: fixed storage, so logging allocates nothing; overlong text is cut.
struct LogLine {
    static constexpr size_t capacity = 2048;
    char                    text[capacity];
    size_t                  size = 0;
    void                    add(const char* piece, size_t length);
};

class LogStream {
public:
    ~LogStream() { close(); }
    // Creates or empties the file. Until this is called (the tools never call it) lines are
    // dropped.
    bool open(const char* path);
    void close();

    // Writes the pieces and a line end as one line.
    template <typename... Pieces> void writeLine(const Pieces&... pieces) {
        if (!file) return;
        LogLine line;
        (append(line, pieces), ...);
        line.text[line.size++] = '\n';
        writeWhole(line);
    }

private:
    static void append(LogLine& line, const char* text) { line.add(text, std::strlen(text)); }
    static void append(LogLine& line, char c) { line.add(&c, 1); }
    static void append(LogLine& line, Hex32 h);
    template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
    static void append(LogLine& line, Number n) {
        char digits[24];
        int  length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
        line.add(digits, size_t(length));
    }
    void writeWhole(const LogLine& line);

    std::mutex mutex;
    FILE*      file = nullptr;
};

extern LogStream logFile;
constexpr char   logFileName[] = "Quelta.log";

// ---------------------------------------------------------------------------------------------
// Move and position text.

// Writes the coordinate text of m (e2e4, e7e8q, e1g1) and a terminator into text (room for 6);
// returns the terminator's address.
char*       moveToText(char* text, Move m);
std::string moveText(Move m);
// The move that coordinate text names in the game position, or 0 when it is not a move's text.
Move textToMove(const char* text);
// Same reading, on an arbitrary board, side and rights (the EPD reader uses the live position).
Move coordinateTextToMove(const char* text, const uint8_t* onBoard, uint16_t rights, uint8_t ep);
// The four FEN fields of the current position, without move counters. Room for 90 characters.
void        positionToFen(char* text);
std::string positionFen();

// ---------------------------------------------------------------------------------------------
// Game moves and the reply.

// Plays one move of the game (false, and nothing done, for the zero move), takes the game
// snapshot, clears the history counters and logs the new key.
bool applyGameMove(Move m);

extern bool bookMovePlayed;
// Plays the engine's move for the side to move: from the book, else by a timed search; prints
// the move and any result line. Returns with the engine thread idle and engineState 3.
void thinkAndReply();
// Starts a search and returns once it has ended, by itself or at the end of the budget. The engine
// thread then waits at the end of its search: the next startEngine (state 3) sends it back idle.
void timedSearch();

// ---------------------------------------------------------------------------------------------
// Time control settings, written by "level" and "time".
extern uint32_t movesPerControl;
extern uint32_t incrementMs;
extern uint32_t moveBudgetMs;
// Milliseconds left on the engine's own clock at the last "time" command; the waits are capped
// so that they never spend the whole of it.
extern uint32_t clockRemainingMs;
extern bool     clockKnown;

uint32_t budgetFromClock(long centiseconds);
// An outer bound on every wait for a search, whatever the budget; unbounded in play. Harnesses that
// drive the command loop at high speed (the fuzzers) lower it.
extern uint32_t thinkingLimitMs;

// Whether a position has been set up, so that the engine may think or accept moves.
extern bool positionReady;

// ---------------------------------------------------------------------------------------------
// The command loop, reading from any stdio stream (the engine passes stdin).
void startUp(FILE* input);
void commandLoop(FILE* input);
