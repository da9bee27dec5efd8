// readFen: the position's fields from the four FEN fields.
#include "position/position.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>

namespace {

void resetPosition() {
    occupied = occupiedRot90 = occupiedA1H8 = occupiedA8H1 = 0;
    colorBB[black] = colorBB[white] = 0;
    for (Bitboard& b : pieceBB) b = 0;
    whiteKingSquare() = blackKingSquare() = noKing;
    hashKey = 0, pawnKey = 0, castleRights = 0, epSquare = 0, sideToMove = white, materialTotal = 0;
    gameEpSquare = 0, gameCastleRights = 0, gameSideToMove = white;
    // A thread that never held a position has no history top yet.
    if (historyTop)
        for (HistoryRecord* r = gameHistory; r <= historyTop; ++r) *r = HistoryRecord {};
    historyTop = gameHistory;
    for (PieceCode& code : board) code = empty;
    std::copy(std::begin(standardCastlings), std::end(standardCastlings), castlings);
    chess960Castling    = false;
    castlingRookSquares = standardRookSquares;
    castlingField       = CastlingField::standard;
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
    for (const Castling& c : castlings)
        if (board[c.kingFrom] == c.king && board[c.rookFrom] == c.rook) fit |= c.right;
    return rights & fit;
}

// Chess960 castling rights: a right names the king's colour and its rook, by file or as the
// outermost rook on one wing of the king. The king must stand on its back rank and the rook there
// too; other rights are dropped.
constexpr int outermostShort = 8, outermostLong = 9;

void addChess960Right(Color side, int rookFile) {
    const int    backRow = side == white ? 7 : 0;
    const Square king    = kingSquare[side];
    if (king == noKing || rowOf(king) != backRow) return;
    const PieceCode rook = pieceCode(rookKind, side);
    if (rookFile == outermostShort || rookFile == outermostLong) {
        const int step = rookFile == outermostShort ? -1 : 1;
        int       file = rookFile == outermostShort ? 7 : 0;
        while (file != fileOf(king) && board[backRow * 8 + file] != rook) file += step;
        rookFile = file;
    }
    const Square rookSquare = backRow * 8 + rookFile;
    if (rookFile == fileOf(king) || board[rookSquare] != rook) return;
    const bool      kingSide = rookFile > fileOf(king);
    const int       index    = kingSide ? side : 2 + side;
    const Castling& standard = standardCastlings[index];
    castlings[index] = castlingOnSquares(standard.kind, standard.right, standard.castledBits,
        standard.king, standard.rook, king, backRow * 8 + (kingSide ? 6 : 2), rookSquare,
        backRow * 8 + (kingSide ? 5 : 3));
    castleRights |= standard.right;
}

// Reads a Chess960 castling field (X-FEN or Shredder-FEN) like the standard one: at most four
// letters, the first other character ending the field and consumed. Returns the text after it.
const char* readChess960Castling(const char* p) {
    bool fileLetters = false, wingLetters = false;
    for (int letters = 0; letters < 4 && *p; ++letters) {
        const char  c     = *p++;
        const Color side  = c >= 'a' ? black : white;
        const char  upper = char(c >= 'a' ? c - 'a' + 'A' : c);
        if (upper == 'K' || upper == 'Q') {
            addChess960Right(side, upper == 'K' ? outermostShort : outermostLong);
            wingLetters = true;
        } else if (upper >= 'A' && upper <= 'H') {
            addChess960Right(side, upper - 'A');
            fileLetters = true;
        } else {
            break;
        }
    }
    castlingRookSquares = 0;
    for (const Castling& c : castlings) {
        if (!(castleRights & c.right)) continue;
        castlingRookSquares |= squareBit(c.rookFrom);
        const Castling& standard = standardCastlings[c.kind - blackCastleShortKind];
        if (c.kingFrom != standard.kingFrom || c.rookFrom != standard.rookFrom)
            chess960Castling = true;
    }
    if (!chess960Castling) castlingRookSquares = standardRookSquares;
    castlingField = fileLetters && !wingLetters ? CastlingField::shredder : CastlingField::xFen;
    return p;
}

// An en passant square must lie behind a pawn of the side not to move that could just have made
// a double step onto the square in front of it.
bool epSquareFits(int square) {
    if (sideToMove == white)
        return square >= a6 && square <= h6 && board[square] == empty
            && board[square + 8] == blackPawn;
    return square >= a3 && square <= h3 && board[square] == empty && board[square - 8] == whitePawn;
}

} // namespace

bool readFen(const char* text, const char** operations) {
    // 1. Reset.
    resetPosition();

    // 2. Piece placement, from a8 rank by rank; rank lengths are not checked.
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
        if (code == empty) return false;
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

    // 3. Side to move.
    p = skipBlanks(p);
    if (*p == 'w' || *p == 'W')
        sideToMove = white;
    else if (*p == 'b' || *p == 'B')
        sideToMove = black;
    else
        return false;
    ++p;

    // 4. Castling: at most four letters; the first other character ends the field and is consumed.
    p = skipBlanks(p);
    if (chess960)
        p = readChess960Castling(p);
    else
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

    // 5. En passant: a file letter and a rank digit, or '-' (left in place for the EPD scan).
    p                = skipBlanks(p);
    int textEpSquare = 0;
    if (*p && *p != '-') {
        const char named[2] = { *p, *p ? p[1] : '\0' };
        p += *p && p[1] ? 2 : 1;
        if (const Square s = squareFromText(named); s != noSquare) textEpSquare = s;
    }

    // 6. The move counters are not read; the rest may hold EPD operations.
    *operations = p;

    // Drop what makeMove could not play from, then refuse what the search cannot work on.
    castleRights = rightsThatFit(castleRights);
    if (textEpSquare && epSquareFits(textEpSquare)) epSquare = uint8_t(textEpSquare);

    // 7. Derived fields.
    for (Color c : { black, white }) {
        Bitboard pieces = kingSquare[c] == noKing ? 0 : squareMask[kingSquare[c]];
        for (int kind = pawnKind; kind < kingKind; ++kind) pieces |= pieceBB[pieceCode(kind, c)];
        colorBB[c] = pieces;
    }
    occupied      = whitePieces() | blackPieces();
    occupiedRot90 = rotate90(occupied);
    occupiedA1H8  = rotateA1H8(occupied);
    occupiedA8H1  = rotateA8H1(occupied);
    recomputePieceSquareSums();
    if (!positionIsSound()) return false;
    gameHistory[0]   = HistoryRecord { hashKey, 0 };
    gameEpSquare     = epSquare;
    gameCastleRights = castleRights;
    std::memcpy(gameBoard, board, sizeof board);
    gameSideToMove = sideToMove;
    assert(!*positionInconsistency());
    return true;
}

bool fenNeedsChess960(const char* text) {
    saveSetupState();
    const bool  wasChess960       = chess960;
    const char* operations        = nullptr;
    chess960                      = false;
    const bool     standardRead   = readFen(text, &operations);
    const uint16_t standardRights = castleRights;
    chess960                      = true;
    const bool needed             = readFen(text, &operations)
        && (!standardRead || castleRights != standardRights || chess960Castling);
    chess960 = wasChess960;
    restoreSetupState();
    return needed;
}
