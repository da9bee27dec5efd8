// Polyglot books written by the tests: entries named by the moves that reach their position and
// by a move in coordinates, turned into the file's bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The Polyglot key of the position after coordinate moves from a FEN (the initial position by
// default). The engine's position is left as the set-up of the FEN.
uint64_t polyglotKeyAfter(std::initializer_list<const char*> moves,
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");

// A Polyglot move code from coordinates: squares counted from a1, promotion knight 1 .. queen 4.
uint16_t polyglotMoveCode(const std::string& text);

struct TestBookEntry {
    uint64_t    key;
    std::string move;
    uint16_t    weight;
};
// The book file: entries sorted by key (the given order kept among equal keys), every integer
// high byte first.
std::string polyglotBytes(std::vector<TestBookEntry> entries);

void        writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
