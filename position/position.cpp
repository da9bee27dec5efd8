// Storage of the position, the history and the search stack: one place to find every global.
#include "position/position.h"

PieceCode board[64];
Bitboard  pieceBB[11];
Bitboard  colorBB[2];
uint8_t   kingSquare[2] = { noKing, noKing };

Bitboard occupied;
Bitboard occupiedRot90;
Bitboard occupiedA1H8;
Bitboard occupiedA8H1;

int      sideToMove = white;
uint16_t castleRights;
uint8_t  epSquare;
uint64_t hashKey;
uint32_t pawnKey;
uint16_t materialTotal;

PieceCode gameBoard[64];
int       gameSideToMove = white;
uint8_t   gameEpSquare;
uint16_t  gameCastleRights;

HistoryRecord  gameHistory[gameHistorySize];
HistoryRecord* historyTop = gameHistory;

PlyRecord  plyStack[plyStackSize];
PlyRecord* currentPly = plyStack;
MoveEntry  moveStack[moveStackSize];

bool positionIsSound() {
    int whiteKings = 0, blackKings = 0;
    for (PieceCode code : board) {
        whiteKings += code == whiteKing;
        blackKings += code == blackKing;
    }
    if (whiteKings != 1 || blackKings != 1) return false;
    if (kingAttacks[whiteKingSquare] & squareMask[blackKingSquare]) return false;
    return !squareAttacked(kingSquare[1 - sideToMove], Color(sideToMove));
}

void compactHistory() {
    const long top = historyTop - gameHistory;
    if (top < historyCompactAt) return;
    const HistoryRecord* keepFrom = historyTop - (historyKeptRecords - 1);
    for (int i = 0; i < historyKeptRecords; ++i) gameHistory[i] = keepFrom[i];
    historyTop = gameHistory + historyKeptRecords - 1;
}

void restartHistory() {
    historyTop                  = gameHistory;
    historyTop->key             = hashKey;
    historyTop->reversibleCount = 0;
}

void recomputeKeys() {
    hashKey = 0;
    pawnKey = 0;
    for (Square s = 0; s < 64; ++s) {
        const PieceCode code = board[s];
        if (code == empty) continue;
        hashKey ^= zobrist[code][s];
        if (code <= blackPawn) pawnKey ^= uint32_t(zobrist[code][s]);
    }
}
