#include "tests/support/support.h"

#include "engine/engine.h"
#include "eval/eval.h"

#include <sstream>

void prepareTables() {
    initEngine();
    currentPly = plyStack;
}

bool setUp(const std::string& fen) {
    prepareTables();
    return setPosition(fen.c_str(), false);
}

PositionState PositionState::capture() {
    PositionState s;
    std::memset(&s, 0, sizeof s); // padding too, so memcmp compares fields only
    std::memcpy(s.board, ::board, sizeof board);
    std::memcpy(s.pieceBB, ::pieceBB, sizeof pieceBB);
    std::memcpy(s.colorBB, ::colorBB, sizeof colorBB);
    s.occupied      = ::occupied;
    s.rot90         = ::occupiedRot90;
    s.a1h8          = ::occupiedA1H8;
    s.a8h1          = ::occupiedA8H1;
    s.kingSquare[0] = ::kingSquare[0];
    s.kingSquare[1] = ::kingSquare[1];
    s.sideToMove    = ::sideToMove;
    s.castleRights  = ::castleRights;
    s.epSquare      = ::epSquare;
    s.hashKey       = ::hashKey;
    s.pawnKey       = ::pawnKey;
    s.materialTotal = ::materialTotal;
    s.historyTop    = ::historyTop - gameHistory;
    return s;
}

GameState GameState::capture() {
    GameState s;
    std::memset(&s, 0, sizeof s); // padding too, so memcmp compares fields only
    s.position = PositionState::capture();
    std::memcpy(s.gameBoard, ::gameBoard, sizeof s.gameBoard);
    s.gameSideToMove   = ::gameSideToMove;
    s.gameEpSquare     = ::gameEpSquare;
    s.gameCastleRights = ::gameCastleRights;
    for (int i = 0; i < 8; ++i) {
        s.history[i].key             = gameHistory[i].key;
        s.history[i].reversibleCount = gameHistory[i].reversibleCount;
    }
    return s;
}

std::string testDataPath(const std::string& name) {
    return std::string(QUELTA_TEST_DATA) + "/" + name;
}
