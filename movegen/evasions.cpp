// Replies to a check: captures of the checker, blocks between a slider and the king, king moves;
// in double check only king moves. Pins and attacked destinations are left to leftInCheck.
#include "movegen/shared.h"

namespace {

template <Color S, Scoring Sc> MoveEntry* evasionsFor(MoveEntry* list, const CheckInfo& info) {
    constexpr Color     E     = 1 - S;
    constexpr PieceCode pawn  = pieceCode(pawnKind, S);
    const Square        king  = kingSquare[S];
    const Bitboard      own   = colorBB[S];
    Bitboard            block = 0;

    if (!(info.checkers & (info.checkers - 1))) {
        const Square c      = firstSquare(info.checkers);
        const int    victim = exchangeValue[board[c]];

        // A distant slider can be blocked on the squares strictly between it and the king.
        if (board[c] >= whiteBishop && !(kingAttacks[king] & squareMask[c]))
            block = info.rookRays ? rookAttacks(c) & info.rookRays
                                  : bishopAttacks(c) & info.bishopRays;

        // The pawn that just made a double step can be taken en passant.
        if (epSquare && c == epSquare + stepBack<S>()) {
            if (fileOf(c) != 0 && board[c - 1] == pawn)
                *list++ = { int16_t(Sc ? enPassantScore : 0),
                    makeMoveCode(c - 1, epSquare, enPassantKind) };
            if (fileOf(c) != 7 && board[c + 1] == pawn)
                *list++ = { int16_t(Sc ? enPassantScore : 0),
                    makeMoveCode(c + 1, epSquare, enPassantKind) };
        }

        // Pawn captures of the checker, the pawn on the a-file side first. A checker on the own
        // first rank has no capturing pawn behind it: those squares are off the board.
        const int fromOffsets[2] = { captureBack<S, towardH>(), captureBack<S, towardA>() };
        const int edgeFiles[2]   = { 0, 7 };
        for (int i = 0; i < 2; ++i) {
            const Square from = c + fromOffsets[i];
            if (fileOf(c) == edgeFiles[i] || from < 0 || from > 63 || board[from] != pawn) continue;
            if (squareMask[c] & lastRank<S>())
                list = addPromotions<Sc>(list, from, c, capturePromoteQueenKind, victim);
            else
                *list++ = { int16_t(Sc ? pawnCaptureBase + victim : 0),
                    makeMoveCode(from, c, captureKind) };
        }

        // Each piece kind: captures of the checker, by value whatever they risk, then blocks,
        // below the quiet moves and the cheapest blocker first.
        auto pieceReplies = [&](PieceCode code, const SquareTable& emptyLines, auto attacksFrom) {
            const Bitboard pieces = pieceBB[code];
            const int16_t  score  = int16_t(Sc ? captureBase + victim - exchangeValue[code] : 0);
            if (emptyLines[c] & pieces)
                for (Bitboard b = attacksFrom(c) & pieces; b; b &= b - 1)
                    *list++ = { score, makeMoveCode(firstSquare(b), c, captureKind) };
            if (!block) return;
            const int16_t blockScore = int16_t(Sc ? quietScore - exchangeValue[code] : 0);
            for (Bitboard b = pieces; b; b &= b - 1) {
                const Square from = firstSquare(b);
                if (!(emptyLines[from] & block)) continue;
                for (Bitboard to = attacksFrom(from) & block; to; to &= to - 1)
                    *list++ = { blockScore, makeMoveCode(from, firstSquare(to), quietKind) };
            }
        };
        pieceReplies(
            pieceCode(knightKind, S), knightAttacks, [](Square s) { return knightAttacks[s]; });
        pieceReplies(pieceCode(bishopKind, S), bishopAttacksEmpty,
            [](Square s) { return bishopAttacks(s); });
        pieceReplies(
            pieceCode(rookKind, S), rookAttacksEmpty, [](Square s) { return rookAttacks(s); });
        pieceReplies(
            pieceCode(queenKind, S), queenAttacksEmpty, [](Square s) { return queenAttacks(s); });

        // Pawn blocks: double steps first, then promotions, then single steps.
        if (block) {
            const Bitboard steps = pawnStep<S>(pieceBB[pawn]) & ~occupied;
            for (Bitboard b = pawnStep<S>(steps & thirdRank<S>()) & block; b; b &= b - 1) {
                const Square to = firstSquare(b);
                *list++         = { int16_t(Sc ? quietScore : 0),
                            makeMoveCode(to + 2 * stepBack<S>(), to, quietKind) };
            }
            for (Bitboard b = steps & block & lastRank<S>(); b; b &= b - 1) {
                const Square to = firstSquare(b);
                list = addPromotions<Sc>(list, to + stepBack<S>(), to, promoteQueenKind, 0);
            }
            for (Bitboard b = steps & block & ~lastRank<S>(); b; b &= b - 1) {
                const Square to = firstSquare(b);
                *list++         = { int16_t(Sc ? quietScore : 0),
                            makeMoveCode(to + stepBack<S>(), to, quietKind) };
            }
        }
    }

    // King moves, the only replies to a double check.
    const Bitboard targets       = kingAttacks[king] & ~kingAttacks[kingSquare[E]] & ~own & ~block;
    const Bitboard rooksQueens   = whiteRooks() | blackRooks() | whiteQueens() | blackQueens();
    const Bitboard bishopsQueens = whiteBishops() | blackBishops() | whiteQueens() | blackQueens();
    for (Bitboard b = targets & colorBB[E]; b; b &= b - 1) {
        const Square to = firstSquare(b);
        *list++
            = { Sc ? pieceCaptureScore(pieceCode(kingKind, S), king, to, rooksQueens, bishopsQueens)
                   : int16_t(0),
                  makeMoveCode(king, to, captureKind) };
    }
    for (Bitboard b = targets & ~colorBB[E]; b; b &= b - 1)
        *list++ = { int16_t(Sc ? quietScore : 0), makeMoveCode(king, firstSquare(b), quietKind) };
    return list;
}

} // namespace

template <Scoring Sc> MoveEntry* sideToMoveEvasions(MoveEntry* list, const CheckInfo& info) {
    return sideToMove == white ? evasionsFor<white, Sc>(list, info)
                               : evasionsFor<black, Sc>(list, info);
}
template MoveEntry* sideToMoveEvasions<scored>(MoveEntry* list, const CheckInfo& info);
template MoveEntry* sideToMoveEvasions<unscored>(MoveEntry* list, const CheckInfo& info);

MoveEntry* generateEvasions(MoveEntry* list, const CheckInfo& info) {
    return sideToMoveEvasions<scored>(list, info);
}
