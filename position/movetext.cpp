// Move text in coordinate notation, both ways, and the position as FEN text for the log.
#include "position/position.h"

namespace {

constexpr char pieceLetters[] = ".PpNnBbRrQqKk";

bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }

char* writeSquare(char* text, Square s) {
    *text++ = char('a' + fileOf(s));
    *text++ = char('8' - rowOf(s));
    return text;
}

} // namespace

Square squareFromText(const char* t) {
    if (!isFileLetter(t[0]) || !isRankDigit(t[1])) return noSquare;
    return (t[0] - 'a') + 8 * ('8' - t[1]);
}

char* moveToText(char* text, Move m) {
    const MoveKind kind = moveKind(m);
    if (isCastling(kind)) {
        // The king's squares, whatever the code's own squares hold.
        text  = writeSquare(text, castlingOf(kind).kingFrom);
        text  = writeSquare(text, castlingOf(kind).kingTo);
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
    for (int i = 0; i < 4; ++i)
        if (!text[i]) return 0;
    if (!isFileLetter(text[0]) || !isRankDigit(text[1]) || !isFileLetter(text[2])
        || !isRankDigit(text[3]))
        return 0;
    const Square from = squareFromText(text), to = squareFromText(text + 2);

    // Castling is told by the rights alone, not by the piece on the from-square.
    for (const Castling& c : castlings)
        if (from == c.kingFrom && to == c.kingTo && rightUsable(rights, c.right))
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
    } else {
        if (rightUsable(castleRights, castleWhiteShort)) *text++ = 'K';
        if (rightUsable(castleRights, castleWhiteLong)) *text++ = 'Q';
        if (rightUsable(castleRights, castleBlackShort)) *text++ = 'k';
        if (rightUsable(castleRights, castleBlackLong)) *text++ = 'q';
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
