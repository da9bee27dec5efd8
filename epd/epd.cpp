// The "am"/"bm" scan and resolution, parseSan and sanPieceMove.
#include "epd/epd.h"
#include "log/log.h"

#include <cstdio>
#include <cstring>

Move avoidMove;
Move bestMoveTarget;

namespace {

constexpr int operandSize = 10; // nine characters and the terminator
char          operand[operandSize];
bool          avoidMarked, bestMarked;

bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }

// One rank nearer the side to move's own first rank, or -1 off the board.
Square behind(Square s) {
    const Square b = sideToMove == white ? s + 8 : s - 8;
    return b >= 0 && b < 64 ? b : -1;
}

int promotionIndex(char c) {
    switch (c) {
        case 'Q':
        case 'q':
            return 0;
        case 'N':
        case 'n':
            return 1;
        case 'R':
        case 'r':
            return 2;
        case 'B':
        case 'b':
            return 3;
        default:
            return -1;
    }
}

// The right alone decides; the squares between king and rook are not looked at.
Move castling(bool kingSide) {
    const Color     side = Color(sideToMove);
    const Castling& c    = kingSide ? shortCastling(side) : longCastling(side);
    return rightUsable(castleRights, c.right) ? makeMoveCode(c.kingFrom, c.kingTo, c.kind) : 0;
}

Move coordinateMove(const char* text) {
    return coordinateTextToMove(text, board, castleRights, epSquare);
}

} // namespace

void resetEpdOperations() {
    avoidMove = bestMoveTarget = 0;
    avoidMarked = bestMarked = false;
    operand[0]               = '\0';
}

void scanEpdOperations(const char* text) {
    const char* p = text;
    while (*p && *p != 'a' && *p != 'b') ++p;
    if (!*p || p[1] != 'm' || p[2] != ' ' || !p[3]) return;
    const char* q      = p + 3;
    int         length = 0;
    while (*q && *q != ';' && *q != ' ' && length < operandSize - 1) operand[length++] = *q++;
    operand[length] = '\0';
    if (*q != ';' && *q != ' ') return; // ran to the end, or a tenth character followed
    if (*p == 'a')
        avoidMove = 255, avoidMarked = true;
    else
        bestMoveTarget = 255, bestMarked = true;
}

bool resolveEpdOperations() {
    Move read;
    if (avoidMarked) {
        read = avoidMove = parseSan(operand);
        bestMoveTarget   = 0;
    } else if (bestMarked) {
        read = bestMoveTarget = parseSan(operand);
        avoidMove             = 0;
    } else {
        return true;
    }
    if (read) return true;
    sendFormatted("Warning cannot recognize move: %s\r\n", operand);
    std::fflush(stdout);
    return false;
}

Move sanPieceMove(const char* text, Square target, Bitboard allowed) {
    const Color S = Color(sideToMove);
    Bitboard    candidates;
    switch (text[0]) {
        case 'N':
            candidates = knightAttacks[target] & pieceBB[pieceCode(knightKind, S)] & allowed;
            break;
        case 'B':
            candidates = bishopAttacks(target) & pieceBB[pieceCode(bishopKind, S)] & allowed;
            break;
        case 'R':
            candidates = rookAttacks(target) & pieceBB[pieceCode(rookKind, S)] & allowed;
            break;
        case 'Q':
            candidates = queenAttacks(target) & pieceBB[pieceCode(queenKind, S)] & allowed;
            break;
        case 'K':
            candidates = squareMask[kingSquare[S]];
            break;
        default: {
            if (!isFileLetter(text[0])) return 0;
            // A pawn capture: from one rank behind, diagonally, on the named file.
            const int file = text[0] - 'a';
            candidates     = 0;
            const int row  = rowOf(target) + (S == white ? 1 : -1);
            if (row >= 0 && row < 8 && (file == fileOf(target) - 1 || file == fileOf(target) + 1)) {
                const Square from = 8 * row + file;
                if (board[from] == pieceCode(pawnKind, S)) candidates = squareMask[from];
            }
            break;
        }
    }
    if (!candidates || (candidates & (candidates - 1))) return 0;
    return makeMoveCode(
        firstSquare(candidates), target, board[target] != empty ? captureKind : quietKind);
}

Move parseSan(const char* text) {
    char buffer[operandSize];
    int  length = 0;
    for (int i = 0; i < operandSize - 1 && text[i]; ++i)
        if (!std::strchr("x+#!?=", text[i])) buffer[length++] = text[i];
    buffer[length] = '\0';

    switch (length) {
        case 2: { // a pawn step, single or double
            const Square target = squareFromText(buffer);
            if (target < 0) return 0;
            Square from = behind(target);
            if (from < 0) return 0;
            if (board[from] != whitePawn && board[from] != blackPawn) from = behind(from);
            if (from < 0) return 0;
            return makeMoveCode(from, target, quietKind);
        }
        case 3: {
            if (!std::strcmp(buffer, "0-0") || !std::strcmp(buffer, "O-O")) return castling(true);
            if (const int promotion = promotionIndex(buffer[2]); promotion >= 0) {
                const Square target = squareFromText(buffer);
                const Square from   = target < 0 ? -1 : behind(target);
                if (from < 0) return 0;
                return makeMoveCode(from, target, promoteQueenKind + promotion);
            }
            const Square target = squareFromText(buffer + 1);
            if (target < 0) return 0;
            return sanPieceMove(buffer, target, ~Bitboard(0));
        }
        case 4: {
            if (const int promotion = promotionIndex(buffer[3]); promotion >= 0) {
                const Square target = squareFromText(buffer + 1);
                if (target < 0 || !isFileLetter(buffer[0])) return 0;
                const int row = rowOf(target) + (sideToMove == white ? 1 : -1);
                if (row < 0 || row > 7) return 0;
                return makeMoveCode(
                    8 * row + (buffer[0] - 'a'), target, promoteQueenKind + promotion);
            }
            if (const Move m = coordinateMove(buffer)) return m;
            const Square target = squareFromText(buffer + 2);
            if (target < 0) return 0;
            Bitboard allowed = 0;
            if (isFileLetter(buffer[1]) && isFileLetter(buffer[2])) {
                for (int r = 0; r < 8; ++r) allowed |= squareMask[8 * r + (buffer[1] - 'a')];
            } else if (isRankDigit(buffer[1]) && isFileLetter(buffer[2])) {
                for (int f = 0; f < 8; ++f) allowed |= squareMask[8 * ('8' - buffer[1]) + f];
            } else {
                return 0;
            }
            return sanPieceMove(buffer, target, allowed);
        }
        case 5: {
            if (!std::strcmp(buffer, "0-0-0") || !std::strcmp(buffer, "O-O-O"))
                return castling(false);
            if (const Move m = coordinateMove(buffer + 1)) return m;
            return coordinateMove(buffer);
        }
        default:
            return 0;
    }
}
