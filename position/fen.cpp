// setPosition: the whole position from FEN text, with the book and EPD steps that follow it.
#include "book/book.h"
#include "epd/epd.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "position/position.h"
#include "search/search.h"

#include <cstdio>
#include <cstring>

namespace {

// Everything a set-up replaces, so that a rejected text leaves the previous position in force.
struct PositionSnapshot {
    PieceCode     board[64];
    Bitboard      pieceBB[11];
    Bitboard      colorBB[2];
    uint8_t       kingSquare[2];
    Bitboard      occupied, occupiedRot90, occupiedA1H8, occupiedA8H1;
    int           sideToMove;
    uint16_t      castleRights;
    uint8_t       epSquare;
    uint64_t      hashKey;
    uint32_t      pawnKey;
    uint16_t      materialTotal;
    PieceCode     gameBoard[64];
    int           gameSideToMove;
    uint8_t       gameEpSquare;
    uint16_t      gameCastleRights;
    HistoryRecord gameHistory[gameHistorySize];
    long          historyTop;
};

PositionSnapshot previous;

void takeSnapshot() {
    std::memcpy(previous.board, board, sizeof board);
    std::memcpy(previous.pieceBB, pieceBB, sizeof pieceBB);
    std::memcpy(previous.colorBB, colorBB, sizeof colorBB);
    std::memcpy(previous.kingSquare, kingSquare, sizeof kingSquare);
    previous.occupied      = occupied;
    previous.occupiedRot90 = occupiedRot90;
    previous.occupiedA1H8  = occupiedA1H8;
    previous.occupiedA8H1  = occupiedA8H1;
    previous.sideToMove    = sideToMove;
    previous.castleRights  = castleRights;
    previous.epSquare      = epSquare;
    previous.hashKey       = hashKey;
    previous.pawnKey       = pawnKey;
    previous.materialTotal = materialTotal;
    std::memcpy(previous.gameBoard, gameBoard, sizeof gameBoard);
    previous.gameSideToMove   = gameSideToMove;
    previous.gameEpSquare     = gameEpSquare;
    previous.gameCastleRights = gameCastleRights;
    std::memcpy(previous.gameHistory, gameHistory, sizeof gameHistory);
    previous.historyTop = historyTop - gameHistory;
}

bool restoreSnapshot() {
    std::memcpy(board, previous.board, sizeof board);
    std::memcpy(pieceBB, previous.pieceBB, sizeof pieceBB);
    std::memcpy(colorBB, previous.colorBB, sizeof colorBB);
    std::memcpy(kingSquare, previous.kingSquare, sizeof kingSquare);
    occupied      = previous.occupied;
    occupiedRot90 = previous.occupiedRot90;
    occupiedA1H8  = previous.occupiedA1H8;
    occupiedA8H1  = previous.occupiedA8H1;
    sideToMove    = previous.sideToMove;
    castleRights  = previous.castleRights;
    epSquare      = previous.epSquare;
    hashKey       = previous.hashKey;
    pawnKey       = previous.pawnKey;
    materialTotal = previous.materialTotal;
    std::memcpy(gameBoard, previous.gameBoard, sizeof gameBoard);
    gameSideToMove   = previous.gameSideToMove;
    gameEpSquare     = previous.gameEpSquare;
    gameCastleRights = previous.gameCastleRights;
    std::memcpy(gameHistory, previous.gameHistory, sizeof gameHistory);
    historyTop = gameHistory + previous.historyTop;
    return false;
}

void resetPosition() {
    resetEpdOperations();
    occupied = occupiedRot90 = occupiedA1H8 = occupiedA8H1 = 0;
    colorBB[black] = colorBB[white] = 0;
    for (Bitboard& b : pieceBB) b = 0;
    whiteKingSquare = blackKingSquare = noKing;
    hashKey = 0, pawnKey = 0, castleRights = 0, epSquare = 0, sideToMove = white, materialTotal = 0;
    gameEpSquare = 0, gameCastleRights = 0, gameSideToMove = white;
    for (HistoryRecord* r = gameHistory; r <= historyTop; ++r) *r = HistoryRecord {};
    historyTop = gameHistory;
    for (PieceCode& code : board) code = empty;
}

const char* skipBlanks(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// Index in ".PpNnBbRrQqKk" of a placement letter, or 0.
PieceCode pieceFromLetter(char c) {
    static constexpr char letters[] = ".PpNnBbRrQqKk";
    if (c == '.' || c == '\0') return empty;
    const char* at = std::strchr(letters, c);
    return at ? PieceCode(at - letters) : empty;
}

// Rights whose king and rook are not on their home squares would let makeMove move pieces that
// are not there; the set-up drops them.
uint16_t rightsThatFit(uint16_t rights) {
    uint16_t fit = 0;
    if (board[60] == whiteKing) {
        if (board[63] == whiteRook) fit |= castleWhiteShort;
        if (board[56] == whiteRook) fit |= castleWhiteLong;
    }
    if (board[4] == blackKing) {
        if (board[7] == blackRook) fit |= castleBlackShort;
        if (board[0] == blackRook) fit |= castleBlackLong;
    }
    return rights & fit;
}

// An en passant square must lie behind a pawn of the side not to move that could just have made
// a double step onto the square in front of it.
bool epSquareFits(int square) {
    if (sideToMove == white)
        return square >= 16 && square < 24 && board[square] == empty
            && board[square + 8] == blackPawn;
    return square >= 40 && square < 48 && board[square] == empty && board[square - 8] == whitePawn;
}

} // namespace

bool setPosition(const char* text, bool loadBook) {
    takeSnapshot();
    // 1. Reset.
    resetPosition();

    // 2-3. Piece placement, from a8 rank by rank; rank lengths are not checked.
    const char* p      = skipBlanks(text);
    int         square = 0;
    while (square < 64) {
        const char c = *p++;
        if (c >= '1' && c <= '8') {
            square += c - '0';
            continue;
        }
        if (c == '/') continue;
        const PieceCode code = pieceFromLetter(c);
        if (code == empty) return restoreSnapshot();
        board[square] = code;
        hashKey ^= zobrist[code][square];
        if (code >= whiteKing) {
            kingSquare[colorOf(code)] = uint8_t(square);
        } else {
            pieceBB[code] |= squareMask[square];
            if (code <= blackPawn) pawnKey ^= uint32_t(zobrist[code][square]);
            materialTotal = uint16_t(materialTotal + pieceValue[code]);
        }
        ++square;
    }

    // 4. Side to move.
    p = skipBlanks(p);
    if (*p == 'w' || *p == 'W')
        sideToMove = white;
    else if (*p == 'b' || *p == 'B')
        sideToMove = black;
    else
        return restoreSnapshot();
    ++p;

    // 5. Castling: at most four letters; the first other character ends the field and is consumed.
    p = skipBlanks(p);
    for (int letters = 0; letters < 4 && *p; ++letters) {
        const char c = *p++;
        if (c == 'K')
            castleRights |= castleWhiteShort;
        else if (c == 'Q')
            castleRights |= castleWhiteLong;
        else if (c == 'k')
            castleRights |= castleBlackShort;
        else if (c == 'q')
            castleRights |= castleBlackLong;
        else
            break;
    }

    // 6. En passant: a file letter and a rank digit, or '-' (left in place for the EPD scan).
    p                = skipBlanks(p);
    int textEpSquare = 0;
    if (*p && *p != '-') {
        const char file = *p++;
        const char rank = *p ? *p++ : '\0';
        if (file >= 'a' && file <= 'h' && rank >= '1' && rank <= '8')
            textEpSquare = file - 'a' + 8 * ('8' - rank);
    }

    // 7. The move counters are not read; the rest is searched for EPD operations only.
    scanEpdOperations(p);

    // Drop what makeMove could not play from, then refuse what the search cannot work on.
    castleRights = rightsThatFit(castleRights);
    if (textEpSquare && epSquareFits(textEpSquare)) epSquare = uint8_t(textEpSquare);

    // 8. Derived fields.
    for (Color c : { black, white }) {
        Bitboard pieces = kingSquare[c] == noKing ? 0 : squareMask[kingSquare[c]];
        for (int kind = pawnKind; kind < kingKind; ++kind) pieces |= pieceBB[pieceCode(kind, c)];
        colorBB[c] = pieces;
    }
    occupied      = whitePieces | blackPieces;
    occupiedRot90 = rotate90(occupied);
    occupiedA1H8  = rotateA1H8(occupied);
    occupiedA8H1  = rotateA8H1(occupied);
    if (!positionIsSound()) return restoreSnapshot();
    gameHistory[0]   = HistoryRecord { hashKey, 0 };
    gameEpSquare     = epSquare;
    gameCastleRights = castleRights;
    std::memcpy(gameBoard, board, sizeof board);
    gameSideToMove = sideToMove;

    // 9-11. A fresh table, the book when asked for, and the age every searched entry carries.
    ttClear();
    if (loadBook && !loadOpeningBook(bookFileName)) {
        std::printf("tellusererror BOOK ERROR!\n");
        std::fflush(stdout);
        logFile.writeLine("-\ttellusererror BOOK ERROR!\n");
    }
    ttAge = 1;

    // 12. EPD operations; a move that cannot be read rejects the whole text.
    if (!resolveEpdOperations()) return restoreSnapshot();

    // 13. Forget what the search learnt about other positions.
    clearSearchMemory();
    clearPawnHashTable();
    return true;
}
