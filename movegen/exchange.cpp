// exchangeScore and exchangeInFull: a static exchange on the destination square, least valuable
// attacker first with x-rays joining as the pieces in front of them leave, turned into an ordering
// score and shifted by the mover's piece-square change. The resumption of the attacker search at
// start[side] and the rook form tried before the bishop form for a queen shape the scores; keep
// them.
#include "movegen/shared.h"

namespace {

// A pawn reaching the last rank stands there as a queen: what it gains in exchangeValue units.
constexpr int promotionGain = 800;

// Pieces standing right behind `s` on its line through `to` that will see `to` once s is empty.
inline Bitboard rookXray(Square s, Square to, Bitboard rooksQueens) {
    const Bitboard behind = rookAttacksEmpty[s] & rookAttacksEmpty[to] & rooksQueens;
    return behind ? rookAttacks(s) & behind : 0;
}
inline Bitboard bishopXray(Square s, Square to, Bitboard bishopsQueens) {
    const Bitboard behind = bishopAttacksEmpty[s] & bishopAttacksEmpty[to] & bishopsQueens;
    return behind ? bishopAttacks(s) & behind : 0;
}

// Every piece of both colours that attacks `to`, the mover on `from` left out. start receives,
// by colour, the piece code the search for the least valuable attacker begins with: the pawn's
// when any pawn attacks, else the knight's.
inline Bitboard gatherAttackers(
    Square from, Square to, Bitboard rooksQueens, Bitboard bishopsQueens, int (&start)[2]) {
    Bitboard attackers = (bishopAttacks(to) & bishopsQueens) | (rookAttacks(to) & rooksQueens)
        | (knightAttacks[to] & (whiteKnights() | blackKnights()));
    attackers |= kingAttacks[to] & (squareMask[kingSquare[black]] | squareMask[kingSquare[white]]);
    const Bitboard pawns
        = ((whitePawns() & blackPawnAttacks[to]) | (blackPawns() & whitePawnAttacks[to]))
        & ~squareMask[from];
    if (pawns) {
        attackers |= pawns;
        start[white] = whitePawn, start[black] = blackPawn;
    } else {
        start[white] = whiteKnight, start[black] = blackKnight;
    }
    return attackers & ~squareMask[from];
}

} // namespace

int16_t exchangeInFull(
    PieceCode p, Square from, Square to, Bitboard rooksQueens, Bitboard bishopsQueens) {
    const Color S = Color(sideToMove), E = 1 - S;
    auto        value = [](PieceCode q) { return int(exchangeValue[q]); };

    // Up to 64 pieces can stand on a composed board; each enters the swap list at most once.
    int16_t         gain[64];
    const PieceCode victim = board[to];
    const PieceCode mover  = p;
    gain[0]                = int16_t(value(victim));
    int delta              = -exchangePst(p, from);

    // 1. Every attacker of `to`, both colours, the mover excluded.
    int      start[2];
    Bitboard attackers = gatherAttackers(from, to, rooksQueens, bishopsQueens, start);

    // 2. A pawn reaching the last rank stands there as a queen.
    if (p == whitePawn && rowOf(to) == 0)
        gain[0] = int16_t(gain[0] + promotionGain), p = whiteQueen;
    if (p == blackPawn && rowOf(to) == 7)
        gain[0] = int16_t(gain[0] + promotionGain), p = blackQueen;

    // 3. Pieces behind the mover join; a king may not step onto a defended square.
    switch (kindOf(mover)) {
        case pawnKind:
        case bishopKind:
            bishopsQueens &= ~squareMask[from];
            attackers |= bishopXray(from, to, bishopsQueens);
            break;
        case rookKind:
            rooksQueens &= ~squareMask[from];
            attackers |= rookXray(from, to, rooksQueens);
            break;
        case queenKind: {
            rooksQueens &= ~squareMask[from];
            bishopsQueens &= ~squareMask[from];
            const Bitboard straight = rookXray(from, to, rooksQueens);
            attackers |= straight ? straight : bishopXray(from, to, bishopsQueens);
            break;
        }
        case kingKind:
            if (attackers & colorBB[1 - colorOf(mover)]) return kingIntoDefenceScore;
            break;
        default:
            break;
    }
    delta += exchangePst(p, to);

    int g;
    if (!(attackers & colorBB[E])) {
        g = gain[0];
    } else {
        rooksQueens &= ~attackers;
        bishopsQueens &= ~attackers;
        Color     side     = E;
        int       d        = 1;
        PieceCode onTarget = p;
        while (attackers) {
            // 4. The least valuable attacker of `side`, resuming where its last search ended.
            PieceCode q         = empty;
            Square    s         = 0;
            const int queenCode = pieceCode(queenKind, side);
            for (int code = start[side]; code <= queenCode; code += 2) {
                if (pieceBB[code] & attackers) {
                    s = firstSquare(pieceBB[code] & attackers);
                    q = PieceCode(code);
                    break;
                }
            }
            if (q != empty) {
                attackers &= ~squareMask[s];
                start[side] = q;
            } else {
                const Square kingSq = kingSquare[side];
                if (!(kingAttacks[to] & squareMask[kingSq])) break;
                attackers &= ~squareMask[kingSq];
                if (attackers) break; // the king takes only when nothing else attacks
                q           = pieceCode(kingKind, side);
                s           = kingSq;
                start[side] = q;
            }

            // 5. The capture's balance; stop early once one side is ahead whatever follows.
            gain[d] = int16_t(value(onTarget) - gain[d - 1]);
            if (gain[d] - value(q) > exchangeMargin) {
                if (side == S) {
                    if (gain[0] == 0) return int16_t(evenExchangeScore + delta);
                    if (victim != empty) delta += exchangePst(victim, to);
                    return int16_t(fairExchangeBase + gain[d - 2] + delta);
                }
                return int16_t(losingExchangeBase + value(q) / 2 - gain[d] + delta);
            }

            // 6. X-rays behind the piece that just captured.
            switch (kindOf(q)) {
                case pawnKind:
                case bishopKind: {
                    const Bitboard y = bishopXray(s, to, bishopsQueens);
                    attackers |= y;
                    bishopsQueens &= ~y;
                    break;
                }
                case rookKind: {
                    const Bitboard y = rookXray(s, to, rooksQueens);
                    attackers |= y;
                    rooksQueens &= ~y;
                    break;
                }
                case queenKind: {
                    Bitboard y = rookXray(s, to, rooksQueens);
                    if (y) {
                        attackers |= y;
                        rooksQueens &= ~y;
                        if (start[black] > blackRook) start[black] = blackRook;
                        if (start[white] > whiteRook) start[white] = whiteRook;
                    } else if ((y = bishopXray(s, to, bishopsQueens))) {
                        attackers |= y;
                        bishopsQueens &= ~y;
                        if (start[black] > blackBishop) start[black] = blackBishop;
                        if (start[white] > whiteBishop) start[white] = whiteBishop;
                    }
                    break;
                }
                default:
                    break;
            }

            // 7. The other side's turn, if it has an attacker left.
            onTarget = q;
            side     = 1 - side;
            ++d;
            if (!(attackers & colorBB[side])) break;
        }
        // 8. Back the swap list up: each side may stop capturing when that is better for it.
        for (int k = d - 1; k >= 1; --k)
            if (-gain[k] < gain[k - 1]) gain[k - 1] = int16_t(-gain[k]);
        g = gain[0];
    }

    // 9. Into the ordering bands.
    if (g <= -exchangeMargin) return int16_t(losingExchangeBase + g + delta);
    if (g == 0) return int16_t(evenExchangeScore + delta);
    if (victim != empty) delta += exchangePst(victim, to);
    return int16_t(fairExchangeBase + g + delta);
}

int16_t exchangeScore(
    PieceCode p, Square from, Square to, Bitboard rooksQueens, Bitboard bishopsQueens) {
    const int16_t guarded = guardedExchange(p, from, to);
    return guarded != exchangeUnsettled ? guarded
                                        : exchangeInFull(p, from, to, rooksQueens, bishopsQueens);
}
