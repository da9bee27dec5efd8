// evaluate: material, piece-square values by material band, cached pawn structure, bishop pair,
// rook files and king shelter, summed from White's point of view.
#include "eval/eval.h"

#include <cstring>

uint32_t pawnHashTable[pawnHashSize];

void clearPawnHashTable() { std::memset(pawnHashTable, 0, sizeof pawnHashTable); }

namespace {

constexpr Bitboard lightSquares = 0xAA55AA55AA55AA55ull;
constexpr Bitboard darkSquares  = 0x55AA55AA55AA55AAull;

int pawnStructure(const int16_t* table) {
    int            p = 0;
    const Bitboard W = whitePawns, B = blackPawns;
    for (Bitboard b = W; b; b &= b - 1) {
        const Square s = firstSquare(b);
        p += 100 + table[s];
        if (!(adjacentFiles[s] & W)) p -= 20;
        bool passedTest = true;
        if (fileMaskExcl[s] & W) {
            p -= 8;
            passedTest = !(whiteFrontSpan[s] & W); // only the foremost of a doubled file can pass
        }
        if (passedTest && !(whitePassedMask[s] & B)) p += 8 * (7 - rowOf(s));
    }
    for (Bitboard b = B; b; b &= b - 1) {
        const Square s = firstSquare(b);
        p -= 100 + table[63 - s];
        if (!(adjacentFiles[s] & B)) p += 20;
        bool passedTest = true;
        if (fileMaskExcl[s] & B) {
            p += 8;
            passedTest = !(blackFrontSpan[s] & B);
        }
        if (passedTest && !(blackPassedMask[s] & W)) p -= 8 * rowOf(s);
    }
    return p;
}

// The cached score keeps the pawn tables of the band it was computed in, even after the material
// has moved on to another band.
int cachedPawnStructure(int m) {
    uint32_t&      entry = pawnHashTable[pawnKey & (pawnHashSize - 1)];
    const uint32_t tag   = pawnKey & 0xFFFC0000u;
    if ((entry & 0xFFFC0000u) == tag && (entry & 0xFFFF)) return int(entry & 0xFFFF) - 8190;
    const int p = pawnStructure(pstFor(pawnKind, m));
    // Only composed positions with dozens of pawns fall outside what an entry can hold.
    if (p + 8190 >= 1 && p + 8190 <= 0xFFFF) entry = tag | uint32_t(p + 8190);
    return p;
}

int shelter() {
    int  score = 0;
    auto wing  = [&](Square king, Square first, PieceCode rook, PieceCode pawn, int shieldOffset,
                    Square edgeA, Square edgeB, int sign) {
        if (king < first || king > first + 2) return;
        if (board[first] == rook || board[first + 1] == rook || board[first + 2] == rook) return;
        for (Square s = first + shieldOffset; s < first + shieldOffset + 3; ++s)
            if (board[s] == pawn) score += 5 * sign;
        if (board[edgeA] == pawn || board[edgeB] == pawn) score += 2 * sign;
    };
    wing(whiteKingSquare, 61, whiteRook, whitePawn, -8, 54, 55, 1); // f1-h1: f2 g2 h2
    wing(whiteKingSquare, 56, whiteRook, whitePawn, -8, 48, 49, 1); // a1-c1: a2 b2 c2
    wing(blackKingSquare, 5, blackRook, blackPawn, 8, 14, 15, -1);  // f8-h8: f7 g7 h7
    wing(blackKingSquare, 0, blackRook, blackPawn, 8, 8, 9, -1);    // a8-c8: a7 b7 c7
    return score;
}

template <bool withTerms> int evaluateForWhite(EvaluationTerms* terms) {
    const int m = materialTotal;
    if (m < 4 && !whitePawns && !blackPawns) return 0;
    const int band = materialBand(m);

    const int16_t* kings       = pstSelection[kingKind][band];
    int            kingTerm    = kings[whiteKingSquare] - kings[blackKingSquare];
    int            shelterTerm = m > 35 ? shelter() : 0;
    int            pawnTerm    = cachedPawnStructure(m);

    auto pieces = [&](int kind, int value) {
        const int16_t* table = pstSelection[kind][band];
        int            sum   = 0;
        for (Bitboard b = pieceBB[pieceCode(kind, white)]; b; b &= b - 1)
            sum += value + table[firstSquare(b)];
        for (Bitboard b = pieceBB[pieceCode(kind, black)]; b; b &= b - 1)
            sum -= value + table[63 - firstSquare(b)];
        return sum;
    };
    const int knightTerm = pieces(knightKind, 310);
    int       bishopTerm = pieces(bishopKind, 315);
    if ((whiteBishops & lightSquares) && (whiteBishops & darkSquares)) bishopTerm += 25;
    if ((blackBishops & lightSquares) && (blackBishops & darkSquares)) bishopTerm -= 25;
    int rookTerm = pieces(rookKind, 500);
    for (Bitboard b = whiteRooks; b; b &= b - 1) {
        const Bitboard file = fileMaskExcl[firstSquare(b)];
        if (!(file & whitePawns)) rookTerm += (file & blackPawns) ? 8 : 16;
    }
    for (Bitboard b = blackRooks; b; b &= b - 1) {
        const Bitboard file = fileMaskExcl[firstSquare(b)];
        if (!(file & blackPawns)) rookTerm -= (file & whitePawns) ? 8 : 16;
    }
    const int queenTerm = pieces(queenKind, 940);

    const int total
        = kingTerm + shelterTerm + pawnTerm + knightTerm + bishopTerm + rookTerm + queenTerm;
    if constexpr (withTerms)
        *terms = { kingTerm, shelterTerm, pawnTerm, knightTerm, bishopTerm, rookTerm, queenTerm,
            total };
    return total;
}

} // namespace

Score evaluate() {
    int score = evaluateForWhite<false>(nullptr);
    if (score > evaluationLimit) score = evaluationLimit;
    if (score < -evaluationLimit) score = -evaluationLimit;
    return Score(sideToMove == white ? score : -score);
}

EvaluationTerms evaluationTerms() {
    EvaluationTerms terms {};
    evaluateForWhite<true>(&terms);
    return terms;
}
