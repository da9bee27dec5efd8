// Move text in coordinate notation, both ways, and the position as FEN text for the log.
#include "position/position.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char pieceLetters[] = ".PpNnBbRrQqKk";

bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }

char* writeSquare(char* text, Square s) {
    *text++ = char('a' + fileOf(s));
    *text++ = char('8' - rowOf(s));
    return text;
}

// A Chess960 right as the set-up named it: Shredder-FEN's rook file, or X-FEN's K or Q where the
// rook is the outermost of its wing; lower case for Black.
char castlingLetter(const Castling& c) {
    const bool kingSide  = c.rookFrom > c.kingFrom;
    bool       outermost = true;
    for (Square s = c.rookFrom + (kingSide ? 1 : -1); fileOf(s) != (kingSide ? 0 : 7) && s >= 0;
         s += kingSide ? 1 : -1)
        if (board[s] == c.rook) outermost = false;
    const char letter = castlingField == CastlingField::xFen && outermost
        ? (kingSide ? 'K' : 'Q')
        : char('A' + fileOf(c.rookFrom));
    return colorOf(c.king) == white ? letter : char(letter - 'A' + 'a');
}

} // namespace

Square squareFromText(const char* t) {
    if (!isFileLetter(t[0]) || !isRankDigit(t[1])) return noSquare;
    return (t[0] - 'a') + 8 * ('8' - t[1]);
}

char* moveToText(char* text, Move m) {
    const MoveKind kind = moveKind(m);
    if (isCastling(kind)) {
        // The king's squares, whatever the code's own squares hold; or the king taking its rook.
        const Castling& c = castlingOf(kind);
        if (castlingNotation == CastlingNotation::castlingSymbols) {
            const char* symbol = c.kingTo == c.kingFrom - fileOf(c.kingFrom) + 6 ? "O-O" : "O-O-O";
            while (*symbol) *text++ = *symbol++;
            *text = '\0';
            return text;
        }
        text = writeSquare(text, c.kingFrom);
        text = writeSquare(
            text, castlingNotation == CastlingNotation::kingTakesRook ? c.rookFrom : c.kingTo);
        *text = '\0';
        return text;
    }
    text = writeSquare(text, moveFrom(m));
    text = writeSquare(text, moveTo(m));
    if (isPromotion(kind)) *text++ = "qnrb"[kind & 3];
    *text = '\0';
    return text;
}

std::string moveText(Move m) {
    char text[8];
    moveToText(text, m);
    return text;
}

Move coordinateTextToMove(const char* text, const uint8_t* onBoard, uint16_t rights, uint8_t ep) {
    // Chess960 castling as the king taking its own rook.
    if (chess960 && std::strlen(text) == 4)
        for (const Castling& c : castlings)
            if (rightUsable(rights, c.right) && onBoard[c.kingFrom] == c.king
                && squareFromText(text) == c.kingFrom && squareFromText(text + 2) == c.rookFrom)
                return makeMoveCode(c.kingFrom, c.kingTo, c.kind);
    for (int i = 0; i < 4; ++i)
        if (!text[i]) return 0;
    if (!isFileLetter(text[0]) || !isRankDigit(text[1]) || !isFileLetter(text[2])
        || !isRankDigit(text[3]))
        return 0;
    const Square from = squareFromText(text), to = squareFromText(text + 2);

    // Castling is told by the rights alone, not by the piece on the from-square. In Chess960 the
    // king's two squares name a castling only when they lie apart: a king that steps one square,
    // or castles without moving, is named by the other forms.
    for (const Castling& c : castlings)
        if (from == c.kingFrom && to == c.kingTo && rightUsable(rights, c.right)
            && (!chess960Castling || std::abs(fileOf(from) - fileOf(to)) > 1))
            return makeMoveCode(from, to, c.kind);
    const PieceCode mover = onBoard[from];
    if (mover == empty || mover == whitePawn || mover == blackPawn) {
        if (text[4]) {
            static constexpr char promotionLetters[] = "qnrb";
            for (int i = 0; i < 4; ++i)
                if (text[4] == promotionLetters[i]) {
                    const MoveKind base
                        = onBoard[to] == empty ? promoteQueenKind : capturePromoteQueenKind;
                    return makeMoveCode(from, to, base + i);
                }
            return makeMoveCode(from, to, quietKind);
        }
        if (ep && ep == to) return makeMoveCode(from, to, enPassantKind);
    }
    return makeMoveCode(from, to, onBoard[to] != empty ? captureKind : quietKind);
}

Move textToMove(const char* text) {
    // Chess960 castling as xboard writes it.
    if (chess960) {
        const bool kingSide  = !std::strcmp(text, "O-O") || !std::strcmp(text, "0-0");
        const bool queenSide = !std::strcmp(text, "O-O-O") || !std::strcmp(text, "0-0-0");
        if (kingSide || queenSide) {
            const Castling& c = kingSide ? shortCastling(Color(gameSideToMove))
                                         : longCastling(Color(gameSideToMove));
            return rightUsable(gameCastleRights, c.right)
                ? makeMoveCode(c.kingFrom, c.kingTo, c.kind)
                : 0;
        }
    }
    return coordinateTextToMove(text, gameBoard, gameCastleRights, gameEpSquare);
}

void positionToFen(char* text) {
    int emptyRun = 0;
    for (Square s = 0; s < 64; ++s) {
        if (s > 0 && fileOf(s) == 0) {
            if (emptyRun) *text++ = char('0' + emptyRun), emptyRun = 0;
            *text++ = '/';
        }
        char letter = 0;
        if (board[s] != empty)
            letter = pieceLetters[board[s]];
        else if (s == blackKingSquare())
            letter = 'k';
        else if (s == whiteKingSquare())
            letter = 'K';
        if (letter) {
            if (emptyRun) *text++ = char('0' + emptyRun), emptyRun = 0;
            *text++ = letter;
        } else {
            ++emptyRun;
        }
    }
    if (emptyRun) *text++ = char('0' + emptyRun);
    *text++ = ' ';
    *text++ = gameSideToMove == white ? 'w' : 'b';
    *text++ = ' ';
    if (!(gameCastleRights & castleLowBits)) {
        *text++ = '-';
    } else if (castlingField == CastlingField::standard) {
        if (rightUsable(castleRights, castleWhiteShort)) *text++ = 'K';
        if (rightUsable(castleRights, castleWhiteLong)) *text++ = 'Q';
        if (rightUsable(castleRights, castleBlackShort)) *text++ = 'k';
        if (rightUsable(castleRights, castleBlackLong)) *text++ = 'q';
    } else {
        for (const Castling* c : { &shortCastling(white), &longCastling(white),
                 &shortCastling(black), &longCastling(black) })
            if (rightUsable(castleRights, c->right)) *text++ = castlingLetter(*c);
    }
    *text++ = ' ';
    if (epSquare == 0)
        *text++ = '-';
    else
        text = writeSquare(text, epSquare);
    *text = '\0';
}

std::string positionFen() {
    char text[96];
    positionToFen(text);
    return text;
}
