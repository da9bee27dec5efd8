// Shared test helpers: engine set-up, position snapshots, and a check that rebuilds every
// redundant field of the position from the board.
#pragma once

#include "engine/engine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Builds the tables once per test process and resets the search stack pointer.
void prepareTables();
// setPosition without the book; tables prepared first.
bool setUp(const std::string& fen);

// Every field of the position that make/unmake must restore.
struct PositionState {
    PieceCode board[64];
    Bitboard  pieceBB[11], colorBB[2], occupied, rot90, a1h8, a8h1;
    uint8_t   kingSquare[2];
    int       sideToMove;
    uint16_t  castleRights;
    uint8_t   epSquare;
    uint64_t  hashKey;
    uint32_t  pawnKey;
    uint16_t  materialTotal;
    int64_t   pieceSquareSums;
    long      historyTop;

    static PositionState capture();
    bool                 operator==(const PositionState& other) const {
                        return std::memcmp(this, &other, sizeof *this) == 0;
    }
};

// The position with the game snapshot and the first history records: everything a rejected set-up
// or a refused move must leave alone.
struct GameState {
    PositionState position;
    PieceCode     gameBoard[64];
    int           gameSideToMove;
    uint8_t       gameEpSquare;
    uint16_t      gameCastleRights;
    HistoryRecord history[8];

    static GameState capture();
    bool             operator==(const GameState& other) const {
                    return std::memcmp(this, &other, sizeof *this) == 0;
    }
};

// In-process replay of a game from a FEN: whether `reply` is a legal move after the moves, and
// the key line the engine logs after them.
bool legalMoveAfter(
    const char* fen, const std::vector<std::string>& moves, const std::string& reply);
std::string keyLineAfter(const char* fen, const std::vector<std::string>& moves);

// The test data folder (perft counts, EPD suites).
std::string testDataPath(const std::string& name);

// A book file `name` in `directory`, built by the tools from lines of play (one a line, in SAN).
void writeBook(const std::string& directory, const std::string& name, const std::string& lines);
