// Opening books of two kinds, read on the command thread while the engine thread is idle.
//
// The engine's own book: lines of moves from the initial position, stored into the transposition
// table as age-0 entries whenever the initial position is set up. File: a decimal record count N
// on the first line, then N records, each a length byte L and L moves of two bytes, low byte
// first, in the engine's own move code.
//
// Polyglot books (.bin), the format most interfaces and engines read: positions by key, each with
// its moves and their weights, probed at any position of a game.
#pragma once

#include "position/position.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr char bookFileName[]    = "Quelta.book";
constexpr int  maxBookLineLength = 64;

// The key of the initial position, where every line of the book starts.
uint64_t initialPositionKey();
// True when every record of the file was stored; one record drawn at random is stored last, so
// its moves win where lines share a position.
bool loadOpeningBook(const char* fileName);
// Every line of the book, as stored; false when the file cannot be read whole.
bool readBookLines(const char* fileName, std::vector<std::vector<Move>>& lines);
// Plays a line from the current position, storing each position's move on the way back. False,
// with the position restored and nothing of this line stored, when a move is not a legal move.
bool playBookLine(const Move* moves, int length);

// ---------------------------------------------------------------------------------------------
// Polyglot books: 16-byte entries in rising key order, each a position's key, one of its moves,
// and that move's weight; every integer high byte first.

struct PolyglotEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight; // how good the book's author rates the move; 0 means never play it
    uint32_t learn;
};
constexpr int polyglotEntrySize = 16;
// Larger files are refused rather than read: the whole book is kept in memory.
constexpr size_t maxPolyglotBookBytes = size_t(1) << 30;

// A book's name says its kind: Polyglot books end in ".bin" (in any letter case).
bool isPolyglotBookName(std::string_view path);
// Decodes the bytes of a whole book into `entries`, checked for its size and key order; false
// with the reason in `error` and no entries.
bool decodePolyglotBook(const unsigned char* bytes, size_t size,
    std::vector<PolyglotEntry>& entries, std::string& error);
// The same for a file, read whole.
bool readPolyglotBook(
    const std::string& path, std::vector<PolyglotEntry>& entries, std::string& error);
// The current position's key as Polyglot computes it.
uint64_t polyglotKey();
// The legal move that a Polyglot move names in the current position, or 0 when none does.
Move polyglotMoveToMove(uint16_t polyglotMove, const std::vector<Move>& legal);

// A move a book offers in the current position: its weight in a Polyglot book, the number of
// lines that play it in the engine's own.
struct BookChoice {
    Move     move;
    uint64_t weight;
};
// The book's moves for the current position that are legal here, heaviest first (equal weights
// in the book's order); a move the book lists twice counts once, with the weights added.
std::vector<BookChoice> polyglotChoices(const std::vector<PolyglotEntry>& book);
// The choice that a draw in [0, total weight) falls on, each move taking a share of the range
// as large as its weight, so a weight 0 is never drawn. 0 when no choice has weight.
Move     drawBookChoice(const std::vector<BookChoice>& choices, uint64_t draw);
uint64_t totalWeight(const std::vector<BookChoice>& choices);
