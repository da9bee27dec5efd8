// The opening book: lines of moves from the initial position, stored into the transposition table
// as age-0 entries whenever the initial position is set up. Runs on the command thread during
// set-up, while the engine thread is idle.
//
// File: a decimal record count N on the first line, then N records, each a length byte L and L
// moves of two bytes, low byte first, in the engine's own move code.
#pragma once

#include "position/position.h"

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
