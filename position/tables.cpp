// initTables: the attack, mask and rotated lookup tables, built once at start-up.
#include "position/position.h"

SquareTable squareMask, rot90Mask, a1h8Mask, a8h1Mask;
SquareTable kingAttacks, knightAttacks, whitePawnAttacks, blackPawnAttacks;
LineTable   rankAttacks, fileAttacks, a1h8Attacks, a8h1Attacks;
SquareTable fileMaskExcl, adjacentFiles;
SquareTable whitePassedMask, blackPassedMask, whiteFrontSpan, blackFrontSpan;
SquareTable epRot90, epA1H8, epA8H1;
SquareTable queenAttacksEmpty, rookAttacksEmpty, bishopAttacksEmpty;
uint8_t     a1h8Shift[64], a1h8LengthMask[64], a8h1Shift[64], a8h1LengthMask[64];

OccupancyBits occupancyBits[64];

namespace {

constexpr bool   onBoard(int row, int file) { return row >= 0 && row < 8 && file >= 0 && file < 8; }
constexpr Square squareAt(int row, int file) { return 8 * row + file; }

// Length of diagonal number d (0..14) and the packed position of its first square.
constexpr int diagonalLength(int d) { return d <= 7 ? d + 1 : 15 - d; }
constexpr int diagonalStart(int d) {
    int start = 0;
    for (int i = 0; i < d; ++i) start += diagonalLength(i);
    return start;
}

// The squares of one line in the order its occupancy byte lists them: element j is bit L - 1 - j.
struct Line {
    Square squares[8];
    int    length;
    int    indexOf(Square s) const {
           for (int j = 0; j < length; ++j)
            if (squares[j] == s) return j;
        return -1;
    }
};

Line rankLine(Square s) {
    Line line { {}, 8 };
    for (int f = 0; f < 8; ++f) line.squares[f] = squareAt(rowOf(s), f);
    return line;
}
Line fileLine(Square s) {
    Line line { {}, 8 };
    for (int r = 0; r < 8; ++r) line.squares[r] = squareAt(r, fileOf(s));
    return line;
}
Line a1h8Line(Square s) { // row + file constant, by increasing file
    const int d = rowOf(s) + fileOf(s);
    Line      line { {}, diagonalLength(d) };
    const int firstFile = d > 7 ? d - 7 : 0;
    for (int i = 0; i < line.length; ++i)
        line.squares[i] = squareAt(d - (firstFile + i), firstFile + i);
    return line;
}
Line a8h1Line(Square s) { // row - file constant, by increasing row
    const int e = rowOf(s) - fileOf(s) + 7;
    Line      line { {}, diagonalLength(e) };
    const int firstRow = e > 7 ? e - 7 : 0;
    for (int i = 0; i < line.length; ++i)
        line.squares[i] = squareAt(firstRow + i, firstRow + i - e + 7);
    return line;
}

// Every square up to and including the first occupied one, in both directions along the line.
void fillLineTable(LineTable& table, Line (*lineOf)(Square)) {
    for (Square s = 0; s < 64; ++s) {
        const Line line  = lineOf(s);
        const int  here  = line.indexOf(s);
        const int  count = 1 << line.length;
        for (int o = 0; o < count; ++o) {
            Bitboard attacks = 0;
            for (int step : { -1, 1 }) {
                for (int j = here + step; j >= 0 && j < line.length; j += step) {
                    attacks |= squareBit(line.squares[j]);
                    if (o & (1 << (line.length - 1 - j))) break;
                }
            }
            table[s][o] = attacks;
        }
    }
}

Bitboard jumps(Square s, const int (*deltas)[2], int count) {
    Bitboard result = 0;
    for (int i = 0; i < count; ++i) {
        const int r = rowOf(s) + deltas[i][0], f = fileOf(s) + deltas[i][1];
        if (onBoard(r, f)) result |= squareBit(squareAt(r, f));
    }
    return result;
}

Bitboard fileSpan(int file, int fromRow, int toRow) {
    Bitboard result = 0;
    if (file < 0 || file > 7) return 0;
    for (int r = fromRow; r <= toRow; ++r) result |= squareBit(squareAt(r, file));
    return result;
}

} // namespace

Bitboard rotate90(Bitboard b) {
    Bitboard result = 0;
    for (Square s = 0; s < 64; ++s)
        if (b & squareBit(s)) result |= Bitboard(1) << (8 * fileOf(s) + 7 - rowOf(s));
    return result;
}

Bitboard rotateA1H8(Bitboard b) {
    Bitboard result = 0;
    for (Square s = 0; s < 64; ++s) {
        if (!(b & squareBit(s))) continue;
        const int d = rowOf(s) + fileOf(s);
        const int i = fileOf(s) - (d > 7 ? d - 7 : 0);
        result |= Bitboard(1) << (63 - (diagonalStart(d) + i));
    }
    return result;
}

Bitboard rotateA8H1(Bitboard b) {
    Bitboard result = 0;
    for (Square s = 0; s < 64; ++s) {
        if (!(b & squareBit(s))) continue;
        const int e = rowOf(s) - fileOf(s) + 7;
        const int i = rowOf(s) - (e > 7 ? e - 7 : 0);
        result |= Bitboard(1) << (63 - (diagonalStart(e) + i));
    }
    return result;
}

void initTables() {
    static constexpr int kingDeltas[8][2]
        = { { -1, -1 }, { -1, 0 }, { -1, 1 }, { 0, -1 }, { 0, 1 }, { 1, -1 }, { 1, 0 }, { 1, 1 } };
    static constexpr int knightDeltas[8][2]    = { { -2, -1 }, { -2, 1 }, { -1, -2 }, { -1, 2 },
           { 1, -2 }, { 1, 2 }, { 2, -1 }, { 2, 1 } };
    static constexpr int whitePawnDeltas[2][2] = { { -1, -1 }, { -1, 1 } };
    static constexpr int blackPawnDeltas[2][2] = { { 1, -1 }, { 1, 1 } };

    for (Square s = 0; s < 64; ++s) {
        const int d = rowOf(s) + fileOf(s), e = rowOf(s) - fileOf(s) + 7;
        a1h8Shift[s]      = uint8_t(64 - diagonalStart(d) - diagonalLength(d));
        a1h8LengthMask[s] = uint8_t((1 << diagonalLength(d)) - 1);
        a8h1Shift[s]      = uint8_t(64 - diagonalStart(e) - diagonalLength(e));
        a8h1LengthMask[s] = uint8_t((1 << diagonalLength(e)) - 1);
    }

    for (Square s = 0; s < 64; ++s) kingAttacks[s] = jumps(s, kingDeltas, 8);
    for (Square s = 0; s < 64; ++s) {
        whitePawnAttacks[s] = jumps(s, whitePawnDeltas, 2);
        blackPawnAttacks[s] = jumps(s, blackPawnDeltas, 2);
    }
    for (Square s = 0; s < 64; ++s) knightAttacks[s] = jumps(s, knightDeltas, 8);
    fillLineTable(rankAttacks, rankLine);
    fillLineTable(fileAttacks, fileLine);
    fillLineTable(a1h8Attacks, a1h8Line);
    fillLineTable(a8h1Attacks, a8h1Line);

    for (Square s = 0; s < 64; ++s) squareMask[s] = squareBit(s);
    for (Square s = 0; s < 64; ++s) {
        const int r = rowOf(s), f = fileOf(s);
        rot90Mask[s]      = rotate90(squareMask[s]);
        a1h8Mask[s]       = rotateA1H8(squareMask[s]);
        a8h1Mask[s]       = rotateA8H1(squareMask[s]);
        occupancyBits[s]  = { squareMask[s], rot90Mask[s], a1h8Mask[s], a8h1Mask[s] };
        fileMaskExcl[s]   = fileSpan(f, 0, 7) & ~squareMask[s];
        adjacentFiles[s]  = fileSpan(f - 1, 0, 7) | fileSpan(f + 1, 0, 7);
        whiteFrontSpan[s] = fileSpan(f, 0, r - 1);
        blackFrontSpan[s] = fileSpan(f, r + 1, 7);
        whitePassedMask[s]
            = fileSpan(f - 1, 0, r - 1) | whiteFrontSpan[s] | fileSpan(f + 1, 0, r - 1);
        blackPassedMask[s]
            = fileSpan(f - 1, r + 1, 7) | blackFrontSpan[s] | fileSpan(f + 1, r + 1, 7);
        rookAttacksEmpty[s]   = rankAttacks[s][0] | fileAttacks[s][0];
        bishopAttacksEmpty[s] = a1h8Attacks[s][0] | a8h1Attacks[s][0];
        queenAttacksEmpty[s]  = rookAttacksEmpty[s] | bishopAttacksEmpty[s];
    }
    for (Square t = 16; t < 24; ++t) {
        epRot90[t] = rot90Mask[t] | rot90Mask[t + 8];
        epA1H8[t]  = a1h8Mask[t] | a1h8Mask[t + 8];
        epA8H1[t]  = a8h1Mask[t] | a8h1Mask[t + 8];
    }
    for (Square t = 40; t < 48; ++t) {
        epRot90[t] = rot90Mask[t] | rot90Mask[t - 8];
        epA1H8[t]  = a1h8Mask[t] | a1h8Mask[t - 8];
        epA8H1[t]  = a8h1Mask[t] | a8h1Mask[t - 8];
    }
}
