// The quiescence generator: every pawn capture, queen promotions by a step that the exchange does
// not judge losing, and piece captures scored -10000 or more. Losing captures are never written.
#include "movegen/shared.h"

namespace {

template <Color S> MoveEntry* capturesFor(MoveEntry* list) {
    constexpr Color     E           = 1 - S;
    constexpr PieceCode pawn        = pieceCode(pawnKind, S);
    const Bitboard      enemy       = colorBB[E];
    const Bitboard      rooksQueens = whiteRooks() | blackRooks() | whiteQueens() | blackQueens();
    const Bitboard bishopsQueens = whiteBishops() | blackBishops() | whiteQueens() | blackQueens();

    list = pawnCaptures<S, towardA, scored>(list, pieceBB[pawn], enemy);
    list = pawnCaptures<S, towardH, scored>(list, pieceBB[pawn], enemy);

    // Queen promotions by a step, judged by the exchange on the promotion square.
    for (Bitboard steps = pawnStep<S>(pieceBB[pawn]) & lastRank<S>() & ~occupied; steps;
         steps &= steps - 1) {
        const Square  to    = firstSquare(steps);
        const Square  from  = to + stepBack<S>();
        const int16_t score = exchangeScore(pawn, from, to, rooksQueens, bishopsQueens);
        if (score >= quiescenceScoreFloor)
            *list++ = { score, makeMoveCode(from, to, promoteQueenKind) };
    }

    auto pieceCaptures = [&](PieceCode code, auto attacksFrom) {
        for (Bitboard pieces = pieceBB[code]; pieces; pieces &= pieces - 1) {
            const Square from = firstSquare(pieces);
            for (Bitboard captures = attacksFrom(from) & enemy; captures;
                 captures &= captures - 1) {
                const Square  to    = firstSquare(captures);
                const int16_t score = pieceCaptureScore(code, from, to, rooksQueens, bishopsQueens);
                if (score >= quiescenceScoreFloor)
                    *list++ = { score, makeMoveCode(from, to, captureKind) };
            }
        }
    };
    pieceCaptures(pieceCode(knightKind, S), [](Square s) { return knightAttacks[s]; });
    pieceCaptures(pieceCode(bishopKind, S), [](Square s) { return bishopAttacks(s); });
    pieceCaptures(pieceCode(rookKind, S), [](Square s) { return rookAttacks(s); });
    pieceCaptures(pieceCode(queenKind, S), [](Square s) { return queenAttacks(s); });

    const Square king = kingSquare[S];
    for (Bitboard captures = kingAttacks[king] & enemy & ~kingAttacks[kingSquare[E]]; captures;
         captures &= captures - 1) {
        const Square  to = firstSquare(captures);
        const int16_t score
            = pieceCaptureScore(pieceCode(kingKind, S), king, to, rooksQueens, bishopsQueens);
        if (score >= quiescenceScoreFloor) *list++ = { score, makeMoveCode(king, to, captureKind) };
    }
    return list;
}

} // namespace

MoveEntry* generateCaptures(MoveEntry* list) {
    return sideToMove == white ? capturesFor<white>(list) : capturesFor<black>(list);
}
