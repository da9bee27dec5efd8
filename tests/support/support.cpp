#include "tests/support/support.h"

#include "eval/eval.h"
#include "search/search.h"

#include <sstream>

void prepareTables() {
    static bool ready = false;
    if (!ready) {
        initTables();
        ttClear();
        ready = true;
    }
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

std::string positionInconsistency() {
    std::ostringstream problem;
    Bitboard           pieces[11] = {}, colors[2] = {};
    int                material = 0;
    for (Square s = 0; s < 64; ++s) {
        const PieceCode c = board[s];
        if (c == empty) continue;
        colors[colorOf(c)] |= squareMask[s];
        if (c >= whiteKing) {
            if (kingSquare[colorOf(c)] != s)
                problem << "king square of colour " << colorOf(c) << " is not " << s << "; ";
        } else {
            pieces[c] |= squareMask[s];
            material += pieceValue[c];
        }
    }
    for (int c = 1; c <= 10; ++c)
        if (pieces[c] != pieceBB[c]) problem << "pieceBB[" << c << "] differs; ";
    if (colors[0] != colorBB[0] || colors[1] != colorBB[1]) problem << "colorBB differs; ";
    if (occupied != (colorBB[0] | colorBB[1])) problem << "occupied differs; ";
    if (occupiedRot90 != rotate90(occupied)) problem << "occupiedRot90 differs; ";
    if (occupiedA1H8 != rotateA1H8(occupied)) problem << "occupiedA1H8 differs; ";
    if (occupiedA8H1 != rotateA8H1(occupied)) problem << "occupiedA8H1 differs; ";
    if (material != materialTotal)
        problem << "materialTotal " << materialTotal << " but board holds " << material << "; ";
    if (historyTop->key != hashKey) problem << "history top key differs from hashKey; ";
    return problem.str();
}

std::string testDataPath(const std::string& name) {
    return std::string(QUELTA_TEST_DATA) + "/" + name;
}
