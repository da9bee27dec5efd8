// The protocol front ends: the input from the interface, the xboard command loop, the engine's
// reply and its thinking output, and the UCI session. Everything here runs on the command thread,
// except the input reader's own thread and the thinking output, which the engine thread prints.
#pragma once

#include "position/types.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// ---------------------------------------------------------------------------------------------
// Input. A thread of its own reads the interface's input a line at a time, so that the command
// thread can look at it while the engine thinks. Each arriving line (and the end of input) sets
// the engine's wakeSignal.

constexpr size_t maxInputLineLength = 65536; // a longer line keeps its start; the rest is dropped

class InputReader {
public:
    // Starts reading `input`. A stream with a file descriptor is read through it, which lets the
    // reader end at once when asked and read the rest of the input on SIGTERM; one without (a
    // memory stream) is read to its end with stdio.
    explicit InputReader(FILE* input);
    ~InputReader();
    InputReader(const InputReader&)            = delete;
    InputReader& operator=(const InputReader&) = delete;

    // The next line with its line end (the last may have none); false at the end of input.
    bool nextLine(std::string& line);
    // Whether nextLine would return at once.
    bool lineReady();
    // The next line if one has arrived; false (line untouched) when none has yet or input ended.
    bool pollLine(std::string& line);
    // Whether the input has ended and every line has been taken.
    bool exhausted();
    // Lines to read before any further input, in this order (commands kept during a search).
    void putBack(std::deque<std::string> lines);

private:
    void readWithDescriptor(int descriptor);
    void readWithStdio();
    void deliver(std::string&& line);
    void finish();

    FILE*                   input;
    std::mutex              mutex;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    bool                    ended = false;
    int                     stopPipe[2] { -1, -1 };
    std::thread             reader;
};

// Makes SIGTERM an orderly end: the reader takes in what the interface has already written, then
// reports the end of input, which the command loop treats as "quit".
void installTerminationHandler();

// Words and line rests for the command loops, from the reader's lines. Overlong words are cut at
// the buffer; the cut part is dropped, never read as a further command. One word can be put back.
constexpr int wordBufferSize = 256;
constexpr int lineBufferSize = 255; // 254 characters and the terminator

class CommandInput {
public:
    explicit CommandInput(InputReader& source)
        : reader(source) { }
    bool readWord(char* word);
    void putBack(const char* word);
    // The rest of the current line, its line end included. False when it does not fit; the whole
    // line is consumed either way.
    bool readRestOfLine(char* line, int capacity);
    void skipRestOfLine();
    // Whether everything read so far has been used up to a line end, so that the next word
    // starts a new line.
    bool atLineStart() const { return position >= current.size(); }

private:
    int  get(); // the next character, or EOF
    void unget() { --position; }

    InputReader& reader;
    std::string  current;
    size_t       position                = 0;
    char         pending[wordBufferSize] = {};
    bool         hasPending              = false;
};

// The four FEN fields of the initial position, as both protocols set it up.
constexpr char initialPositionText[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// ---------------------------------------------------------------------------------------------
// The xboard session.

// Whether a position has been set up, so that the engine may think or accept moves.
extern bool positionReady;
extern bool bookMovePlayed;

// Thinking output ("post"), and analysis mode, in which the engine searches without end and
// never moves.
extern bool postThinking;
extern bool analyzing;

// What the interface asked for while the engine thought about its move.
enum class Interruption {
    none,
    moveNow,     // "?": play the best move found so far
    discardMove, // a command that changes the game or stops the engine: no move is sent
};

// Plays the engine's move for the side to move: from the book, else by a timed search during
// which the input is served (commands that must act at once interrupt it, the others are kept
// for after the move); prints the move and any result line. Returns with the engine thread idle.
void thinkAndReply(InputReader& reader);

// Installs or removes the thinking-output printer, as "post", "nopost" and analysis require.
void updateThinkingOutput();
// The analysis status line ("."): time, nodes, depth, root moves left and in all, current move.
void sendAnalysisStatus();
// A score in the protocol's terms: centipawns, or 100000 + N for a mate in N moves and
// -100000 - N for being mated in N.
int xboardScore(int score);

// The command loop, reading from any stdio stream (the engine passes stdin). A first word "uci"
// makes the session a UCI one; any other word, an xboard one.
void commandLoop(FILE* input);

// ---------------------------------------------------------------------------------------------
// The UCI session, entered once the first word, "uci", has been read and logged with the rest of
// its line. Returns after "quit" or the end of input, with the engine thread ended.
void uciSession(InputReader& reader);
