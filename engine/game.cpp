// The game: its moves, the interface's changes of the side to move, and taking moves back. A game
// is kept as the text it was set up from and the moves played since, so a take-back replays it
// and leaves exactly what the moves found, the draw test's history included.
#include "book/book.h"
#include "engine/engine.h"
#include "log/log.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string       setUpText;
std::vector<Move> movesSinceSetUp;
uint64_t          positionSerial = 0;

void playGameMove(Move m) {
    ++positionSerial;
    makeMove(m);
    // A castling game move voids that side's rights for good: only its castled-side bit remains.
    const MoveKind kind = moveKind(m);
    if (kind == blackCastleShortKind || kind == blackCastleLongKind)
        castleRights &= uint16_t(~(castleBlackShort | castleBlackLong | castleBlackDone));
    if (kind == whiteCastleShortKind || kind == whiteCastleLongKind)
        castleRights &= uint16_t(~(castleWhiteShort | castleWhiteLong | castleWhiteDone));
    gameEpSquare     = epSquare;
    gameCastleRights = castleRights;
    gameSideToMove   = 1 - gameSideToMove;
    std::memcpy(gameBoard, board, sizeof board);
    clearHistoryTable();
    // Keep room above the game for the deepest search line.
    compactHistory();
}

} // namespace

void recordSetUp(const char* text) {
    ++positionSerial;
    setUpText = text;
    movesSinceSetUp.clear();
}

bool applyGameMove(Move m) {
    if (m == 0) return false;
    playGameMove(m);
    movesSinceSetUp.push_back(m);
    logFile.writeLine(Hex32 { uint32_t(hashKey >> 32) }, ' ', Hex32 { uint32_t(hashKey) });
    return true;
}

void setSideToMove(Color side) {
    if (sideToMove == side) return;
    sideToMove     = side;
    gameSideToMove = side;
    epSquare = gameEpSquare = 0;
    recomputeKeys();
    restartHistory();
    recordSetUp(positionFen().c_str());
}

uint64_t                 gamePositionSerial() { return positionSerial; }
const std::string&       gameSetUpText() { return setUpText; }
const std::vector<Move>& gameMoves() { return movesSinceSetUp; }

int gameMovesPlayed() { return int(movesSinceSetUp.size()); }

bool takeBackMoves(int plies) {
    if (plies < 0 || plies > gameMovesPlayed() || setUpText.empty()) return false;
    const char* operations = nullptr;
    // The text was accepted once, and reading it is deterministic.
    if (!readFen(setUpText.c_str(), &operations)) return false;
    movesSinceSetUp.resize(movesSinceSetUp.size() - size_t(plies));
    ++positionSerial;
    for (Move m : movesSinceSetUp) playGameMove(m);
    return true;
}
