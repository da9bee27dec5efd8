// Storage of the position, the history and the search stack: one place to find every global.
#include "position/position.h"

#include <cstring>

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
int64_t  pieceSquareSums;
int64_t  squareWeightPair[13][64];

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

void setSquareWeights(PieceCode code, Square s, const int16_t (&weights)[squareWeightSets]) {
    squareWeightPair[code][s] = int64_t(weights[1]) * (int64_t(1) << 32) + weights[0];
}

void recomputePieceSquareSums() {
    pieceSquareSums = 0;
    for (Square s = 0; s < 64; ++s) pieceSquareSums += squareWeightPair[board[s]][s];
}

namespace {

// Everything a set-up replaces, in one list, so that saving and restoring cannot miss a field.
struct StateField {
    void*  address;
    size_t size;
};
constexpr StateField setupFields[] = {
    { board, sizeof board },
    { pieceBB, sizeof pieceBB },
    { colorBB, sizeof colorBB },
    { kingSquare, sizeof kingSquare },
    { &occupied, sizeof occupied },
    { &occupiedRot90, sizeof occupiedRot90 },
    { &occupiedA1H8, sizeof occupiedA1H8 },
    { &occupiedA8H1, sizeof occupiedA8H1 },
    { &sideToMove, sizeof sideToMove },
    { &castleRights, sizeof castleRights },
    { &epSquare, sizeof epSquare },
    { &hashKey, sizeof hashKey },
    { &pawnKey, sizeof pawnKey },
    { &materialTotal, sizeof materialTotal },
    { &pieceSquareSums, sizeof pieceSquareSums },
    { gameBoard, sizeof gameBoard },
    { &gameSideToMove, sizeof gameSideToMove },
    { &gameEpSquare, sizeof gameEpSquare },
    { &gameCastleRights, sizeof gameCastleRights },
    { gameHistory, sizeof gameHistory },
    { &historyTop, sizeof historyTop },
};
constexpr size_t setupStateSize = [] {
    size_t total = 0;
    for (const StateField& field : setupFields) total += field.size;
    return total;
}();

unsigned char savedSetupState[setupStateSize];

} // namespace

void saveSetupState() {
    unsigned char* to = savedSetupState;
    for (const StateField& field : setupFields) {
        std::memcpy(to, field.address, field.size);
        to += field.size;
    }
}

void restoreSetupState() {
    const unsigned char* from = savedSetupState;
    for (const StateField& field : setupFields) {
        std::memcpy(field.address, from, field.size);
        from += field.size;
    }
}

const char* positionInconsistency() {
    Bitboard pieces[11] = {}, colors[2] = {};
    int      material = 0;
    for (Square s = 0; s < 64; ++s) {
        const PieceCode code = board[s];
        if (code > blackKing) return "a square holds no piece code";
        if (code == empty) continue;
        colors[colorOf(code)] |= squareMask[s];
        if (code >= whiteKing) {
            if (kingSquare[colorOf(code)] != s) return "a king is not on its kingSquare";
        } else {
            pieces[code] |= squareMask[s];
            material += pieceValue[code];
        }
    }
    for (int code = whitePawn; code <= blackQueen; ++code)
        if (pieces[code] != pieceBB[code]) return "a piece bitboard differs from the board";
    if (colors[black] != colorBB[black] || colors[white] != colorBB[white])
        return "a colour bitboard differs from the board";
    if (occupied != (colorBB[black] | colorBB[white])) return "occupied differs from the colours";
    if (occupiedRot90 != rotate90(occupied)) return "occupiedRot90 differs from occupied";
    if (occupiedA1H8 != rotateA1H8(occupied)) return "occupiedA1H8 differs from occupied";
    if (occupiedA8H1 != rotateA8H1(occupied)) return "occupiedA8H1 differs from occupied";
    if (material != materialTotal) return "materialTotal differs from the board";
    int64_t sums = 0;
    for (Square s = 0; s < 64; ++s) sums += squareWeightPair[board[s]][s];
    if (sums != pieceSquareSums) return "pieceSquareSums differs from the board";
    if (historyTop->key != hashKey) return "the history top's key differs from hashKey";
    return "";
}
