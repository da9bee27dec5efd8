// applyGameMove: one move of the game, the interface's or the engine's.
#include "engine/engine.h"
#include "log/log.h"

#include <cstring>

bool applyGameMove(Move m) {
    if (m == 0) return false;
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
    logFile.writeLine(Hex32 { uint32_t(hashKey >> 32) }, ' ', Hex32 { uint32_t(hashKey) });
    return true;
}
