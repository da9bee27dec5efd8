// Storage of the position, the history and the search stack: one place to find every global.
#include "position/position.h"

#include <algorithm>
#include <array>
#include <cstring>

constinit thread_local PieceCode board[64];
constinit thread_local Bitboard  pieceBB[11];
constinit thread_local Bitboard  colorBB[2];
constinit thread_local uint8_t   kingSquare[2] = { noKing, noKing };

constinit thread_local Bitboard occupied;
constinit thread_local Bitboard occupiedRot90;
constinit thread_local Bitboard occupiedA1H8;
constinit thread_local Bitboard occupiedA8H1;

constinit thread_local int      sideToMove = white;
constinit thread_local uint16_t castleRights;
constinit thread_local Castling castlings[4]
    = { standardCastlings[0], standardCastlings[1], standardCastlings[2], standardCastlings[3] };
constinit thread_local bool          chess960Castling    = false;
constinit thread_local Bitboard      castlingRookSquares = standardRookSquares;
constinit thread_local CastlingField castlingField       = CastlingField::standard;
bool                                 chess960            = false;
CastlingNotation                     castlingNotation    = CastlingNotation::kingSteps;
constinit thread_local uint8_t       epSquare;
constinit thread_local uint64_t      hashKey;
constinit thread_local uint32_t      pawnKey;
constinit thread_local uint16_t      materialTotal;
constinit thread_local int64_t       pieceSquareSums;
int64_t                              squareWeightPair[13][64];

PieceCode gameBoard[64];
int       gameSideToMove = white;
uint8_t   gameEpSquare;
uint16_t  gameCastleRights;

// The pointers cannot start out at their stacks (a thread's address is no constant), so they
// start null and resetStackPointers sets them.
constinit thread_local HistoryRecord  gameHistory[gameHistorySize] {};
constinit thread_local HistoryRecord* historyTop = nullptr;

constinit thread_local PlyRecord  plyStack[plyStackSize] {};
constinit thread_local PlyRecord* currentPly = nullptr;
constinit thread_local MoveEntry  moveStack[moveStackSize] {};

void resetStackPointers() {
    historyTop = gameHistory;
    currentPly = plyStack;
}

bool positionIsSound() {
    int whiteKings = 0, blackKings = 0;
    for (PieceCode code : board) {
        whiteKings += code == whiteKing;
        blackKings += code == blackKing;
    }
    if (whiteKings != 1 || blackKings != 1) return false;
    if (kingAttacks[whiteKingSquare()] & squareMask[blackKingSquare()]) return false;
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

struct StateField {
    void*  address;
    size_t size;
};

// The live fields of the calling thread's position. The addresses are that thread's own, so the
// lists are made on each call.
constexpr size_t                       liveFieldCount = 19;
std::array<StateField, liveFieldCount> liveFields() {
    return { {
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
        { castlings, sizeof castlings },
        { &chess960Castling, sizeof chess960Castling },
        { &castlingRookSquares, sizeof castlingRookSquares },
        { &castlingField, sizeof castlingField },
    } };
}
constexpr size_t liveFieldBytes = sizeof board + sizeof pieceBB + sizeof colorBB + sizeof kingSquare
    + sizeof occupied + sizeof occupiedRot90 + sizeof occupiedA1H8 + sizeof occupiedA8H1
    + sizeof sideToMove + sizeof castleRights + sizeof epSquare + sizeof hashKey + sizeof pawnKey
    + sizeof materialTotal + sizeof pieceSquareSums + sizeof castlings + sizeof chess960Castling
    + sizeof castlingRookSquares + sizeof castlingField;
static_assert(liveFieldBytes <= sizeof PositionImage::fields);

// Everything a set-up replaces, in one list, so that saving and restoring cannot miss a field.
std::array<StateField, liveFieldCount + 6> setupFields() {
    std::array<StateField, liveFieldCount + 6> fields;
    const auto                                 live = liveFields();
    std::copy(live.begin(), live.end(), fields.begin());
    fields[liveFieldCount + 0] = { gameBoard, sizeof gameBoard };
    fields[liveFieldCount + 1] = { &gameSideToMove, sizeof gameSideToMove };
    fields[liveFieldCount + 2] = { &gameEpSquare, sizeof gameEpSquare };
    fields[liveFieldCount + 3] = { &gameCastleRights, sizeof gameCastleRights };
    fields[liveFieldCount + 4] = { gameHistory, sizeof gameHistory };
    fields[liveFieldCount + 5] = { &historyTop, sizeof historyTop };
    return fields;
}
constexpr size_t setupStateSize = liveFieldBytes + sizeof gameBoard + sizeof gameSideToMove
    + sizeof gameEpSquare + sizeof gameCastleRights + sizeof gameHistory + sizeof historyTop;

unsigned char savedSetupState[setupStateSize];

} // namespace

void saveSetupState() {
    unsigned char* to = savedSetupState;
    for (const StateField& field : setupFields()) {
        std::memcpy(to, field.address, field.size);
        to += field.size;
    }
}

void restoreSetupState() {
    const unsigned char* from = savedSetupState;
    for (const StateField& field : setupFields()) {
        std::memcpy(field.address, from, field.size);
        from += field.size;
    }
}

void savePosition(PositionImage& image) {
    unsigned char* to = image.fields;
    for (const StateField& field : liveFields()) {
        std::memcpy(to, field.address, field.size);
        to += field.size;
    }
    image.historyLength = int(historyTop - gameHistory) + 1;
    std::copy(gameHistory, gameHistory + image.historyLength, image.history);
    image.plyIndex = int(currentPly - plyStack);
}

void loadPosition(const PositionImage& image) {
    const unsigned char* from = image.fields;
    for (const StateField& field : liveFields()) {
        std::memcpy(field.address, from, field.size);
        from += field.size;
    }
    std::copy(image.history, image.history + image.historyLength, gameHistory);
    historyTop = gameHistory + image.historyLength - 1;
    currentPly = plyStack + image.plyIndex;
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
