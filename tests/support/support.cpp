#include "tests/support/support.h"

#include "engine/engine.h"
#include "eval/eval.h"
#include "tools/tools.h"

#include <fstream>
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
    s.occupied        = ::occupied;
    s.rot90           = ::occupiedRot90;
    s.a1h8            = ::occupiedA1H8;
    s.a8h1            = ::occupiedA8H1;
    s.kingSquare[0]   = ::kingSquare[0];
    s.kingSquare[1]   = ::kingSquare[1];
    s.sideToMove      = ::sideToMove;
    s.castleRights    = ::castleRights;
    s.epSquare        = ::epSquare;
    s.hashKey         = ::hashKey;
    s.pawnKey         = ::pawnKey;
    s.materialTotal   = ::materialTotal;
    s.pieceSquareSums = ::pieceSquareSums;
    s.historyTop      = ::historyTop - gameHistory;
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

bool legalMoveAfter(
    const char* fen, const std::vector<std::string>& moves, const std::string& reply) {
    if (!setUp(fen)) return false;
    for (const std::string& m : moves) {
        const Move move = textToMove(m.c_str());
        if (!move || !isLegalMove(move)) return false;
        applyGameMove(move);
    }
    const Move move = textToMove(reply.c_str());
    return move && isLegalMove(move);
}

std::string keyLineAfter(const char* fen, const std::vector<std::string>& moves) {
    if (!setUp(fen)) return "";
    for (const std::string& m : moves) applyGameMove(textToMove(m.c_str()));
    char text[24];
    std::snprintf(text, sizeof text, "%x %x", unsigned(hashKey >> 32), unsigned(uint32_t(hashKey)));
    return text;
}

std::string testDataPath(const std::string& name) {
    return std::string(QUELTA_TEST_DATA) + "/" + name;
}

void writeBook(const std::string& directory, const std::string& name, const std::string& lines) {
    const std::string source = directory + "/" + name + ".txt";
    std::ofstream(source) << lines << "\n";
    std::ostringstream out, err;
    ASSERT_EQ(runTool({ "book", "build", source, directory + "/" + name }, out, err), 0)
        << err.str();
}
