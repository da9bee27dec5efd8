// quelta-tools: command-line tools for the people who develop, test and tune the engine. Each
// command writes to the streams it is given, so the tests can run them in-process. None of them
// opens the engine's log.
#pragma once

#include "engine/engine.h"

#include <iosfwd>
#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

// Runs one command line (without the program name); returns the process exit status.
int runTool(const Arguments& args, std::ostream& out, std::ostream& err);

// setPosition without the book; false for a text the engine rejects.
bool setUpFen(const std::string& fen);

// Leaf count of the legal move tree, along the search's own path: evasions in check, all moves
// otherwise, each made and tested with leftInCheck.
uint64_t perft(int depth);

// The commands, by topic.
int fenCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int evalCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int perftCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int divideCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int movesCommand(const Arguments& args, std::ostream& out, std::ostream& err, bool capturesOnly);
int perftBenchCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int searchCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int benchCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int bookCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int bookImportCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int epdCommand(const Arguments& args, std::ostream& out, std::ostream& err);

// The fixed bench: its positions, its default depth, and the node count it must reproduce.
extern const std::vector<std::string> benchPositions;
constexpr int                         benchDefaultDepth = 7;
struct BenchResult {
    uint64_t nodes;
    uint64_t timeMs;
};
// With more than one thread the node count varies from run to run; the signature is one thread's.
BenchResult runBench(int depth, std::ostream* perPosition, int threads = 1);

// Writes records of moves as the engine's book file, whole or not at all; false with the reason.
bool writeBookFile(
    const std::string& path, const std::vector<std::vector<Move>>& records, std::string& error);

// Polyglot opening books (.bin), the format most interfaces and engines read: 16-byte entries in
// rising key order, each a position's key, one of its moves, and that move's weight.
struct PolyglotEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight; // how good the book's author rates the move; 0 means never play it
    uint32_t learn;
};
constexpr int polyglotEntrySize = 16;

// The whole book, checked for its size and key order; false with the reason in `error`.
bool readPolyglotBook(
    const std::string& path, std::vector<PolyglotEntry>& entries, std::string& error);
// The current position's key as Polyglot computes it.
uint64_t polyglotKey();
// The legal move that a Polyglot move names in the current position, or 0 when none does.
Move polyglotMoveToMove(uint16_t polyglotMove, const std::vector<Move>& legal);

// Parsing helpers shared by the commands.
bool parseCount(const std::string& text, long long low, long long high, long long& value);
