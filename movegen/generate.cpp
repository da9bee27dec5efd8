// The all-moves generator and the generator table. Sets are walked from h1 towards a8 (the least
// significant bit first); the list order is part of the behaviour, since the search breaks ties
// between equal scores in favour of the earlier entry.
#include "movegen/movegen.h"
#include "movegen/shared.h"

namespace {

// Appends S's pseudo-legal moves from list on and returns the entry behind the last one; nothing
// checks the room left. S must equal sideToMove when Sc is set, because guardedExchange takes the
// enemy colour from sideToMove. Without Sc the same loops run in the same order and no exchange is
// worked out.
template <Color S, Scoring Sc> MoveEntry* generateAll(MoveEntry* list) {
    constexpr Color     E           = 1 - S;
    constexpr PieceCode pawn        = pieceCode(pawnKind, S);
    const Bitboard      own         = colorBB[S];
    const Bitboard      enemy       = colorBB[E];
    const Bitboard      rooksQueens = whiteRooks() | blackRooks() | whiteQueens() | blackQueens();
    const Bitboard bishopsQueens = whiteBishops() | blackBishops() | whiteQueens() | blackQueens();

    // 1. Pawn captures toward the a-file, then toward the h-file.
    list = pawnCaptures<S, towardA, Sc>(list, pieceBB[pawn], enemy);
    list = pawnCaptures<S, towardH, Sc>(list, pieceBB[pawn], enemy);

    // 2. Each piece in turn: its captures, then its quiet moves.
    auto pieceMoves = [&](PieceCode code, auto attacksFrom) {
        // Clearing the lowest set bit moves the walk to the next piece: 0x12 & 0x11 leaves 0x10,
        // then 0x10 & 0x0F leaves 0 and the loop ends.
        for (Bitboard pieces = pieceBB[code]; pieces; pieces &= pieces - 1) {
            const Square   from    = firstSquare(pieces);
            // The attack sets may include squares held by own pieces, so these are masked out once
            // here; what is left is either an enemy piece or an empty square.
            const Bitboard targets = attacksFrom(from) & ~own;
            for (Bitboard captures = targets & enemy; captures; captures &= captures - 1) {
                const Square to = firstSquare(captures);
                *list++ = { Sc ? pieceCaptureScore(code, from, to, rooksQueens, bishopsQueens)
                               : int16_t(0),
                    makeMoveCode(from, to, captureKind) };
            }
            for (Bitboard quiets = targets & ~enemy; quiets; quiets &= quiets - 1)
                *list++ = { int16_t(Sc ? quietScore : 0),
                    makeMoveCode(from, firstSquare(quiets), quietKind) };
        }
    };
    // Quiet moves all carry quietScore here, so the order of these four calls decides how they
    // rank among themselves.
    pieceMoves(pieceCode(knightKind, S), [](Square s) { return knightAttacks[s]; });
    pieceMoves(pieceCode(queenKind, S), [](Square s) { return queenAttacks(s); });
    pieceMoves(pieceCode(rookKind, S), [](Square s) { return rookAttacks(s); });
    pieceMoves(pieceCode(bishopKind, S), [](Square s) { return bishopAttacks(s); });

    // 3. Pawn steps: promotions, then double steps, then single steps.
    const Bitboard steps = pawnStep<S>(pieceBB[pawn]) & ~occupied;
    for (Bitboard promotions = steps & lastRank<S>(); promotions; promotions &= promotions - 1) {
        const Square to = firstSquare(promotions);
        // One call writes four entries, queen first. The victim value is 0 because a straight step
        // takes nothing.
        list            = addPromotions<Sc>(list, to + stepBack<S>(), to, promoteQueenKind, 0);
    }
    // A single step that lands on the third rank began on the pawn's home rank, and steps is
    // already cut to empty squares, so both squares ahead must be free. For White, e2-e4 has to =
    // 36, and 36 + 2 * 8 gives 52, e2.
    for (Bitboard doubles = pawnStep<S>(steps & thirdRank<S>()) & ~occupied; doubles;
         doubles &= doubles - 1) {
        const Square to = firstSquare(doubles);
        *list++
            = { int16_t(Sc ? quietScore : 0), makeMoveCode(to + 2 * stepBack<S>(), to, quietKind) };
    }
    // Last-rank steps are left out, since the promotion loop has already listed them.
    for (Bitboard singles = steps & ~lastRank<S>(); singles; singles &= singles - 1) {
        const Square to = firstSquare(singles);
        *list++ = { int16_t(Sc ? quietScore : 0), makeMoveCode(to + stepBack<S>(), to, quietKind) };
    }

    // 4. King: never next to the enemy king.
    const Square        king        = kingSquare[S];
    const Bitboard      nearEnemy   = kingAttacks[kingSquare[E]];
    // Only squares beside the enemy king are removed; a king step onto a square attacked by
    // another piece stays listed until the test after the move.
    const Bitboard      kingTargets = kingAttacks[king] & ~nearEnemy & ~own;
    constexpr PieceCode kingCode    = pieceCode(kingKind, S);
    // No other piece's value comes within exchangeMargin of the king's, so these captures are
    // scored by guardedExchange or the full exchange, not by plain value.
    for (Bitboard captures = kingTargets & enemy; captures; captures &= captures - 1) {
        const Square to = firstSquare(captures);
        *list++
            = { Sc ? pieceCaptureScore(kingCode, king, to, rooksQueens, bishopsQueens) : int16_t(0),
                  makeMoveCode(king, to, captureKind) };
    }
    for (Bitboard quiets = kingTargets & ~enemy; quiets; quiets &= quiets - 1)
        *list++
            = { int16_t(Sc ? quietScore : 0), makeMoveCode(king, firstSquare(quiets), quietKind) };

    // 5. Castling, king side first. Attacked squares are tested after the move. The right's bit is
    // the same in every set-up: only a usable right needs the set-up's squares.
    auto castle = [&](int index, int16_t score) {
        if (!rightUsable(castleRights, standardCastlings[index].right)) return;
        const Castling& c = castlings[index];
        // The squares in between must be empty, and the king's path must keep clear of the enemy
        // king, the same rule as for its ordinary steps.
        if (!(occupied & c.between) && !(nearEnemy & c.kingPath))
            *list++ = { int16_t(Sc ? score : 0), makeMoveCode(c.kingFrom, c.kingTo, c.kind) };
    };
    // Both castling tables hold the short entries at the colour's index and the long ones two
    // further on: White uses 1 and 3, Black 0 and 2.
    castle(S, castleShortScore);
    castle(2 + S, castleLongScore);
    return list;
}

// The rules of generateAll for one quiet move or capture.
template <Color S> bool listsOrdinaryMove(Move m) {
    // Must stay in step with generateAll: a rule changed in one and not the other makes this
    // answer differ from the list.
    constexpr Color E    = 1 - S;
    const MoveKind  kind = moveKind(m);
    const Square    from = moveFrom(m), to = moveTo(m);
    const PieceCode p     = board[from];
    const Bitboard  toBit = squareMask[to];
    if (kind != quietKind && kind != captureKind) return false;
    // The move need not come from this position, so its origin may now be empty or hold an enemy
    // piece.
    if (p == empty || colorOf(p) != S) return false;
    // A capture needs an enemy on the target and a quiet move an empty square. Own pieces fail
    // both, so the cases below need no test for them.
    if (kind == captureKind ? !(toBit & colorBB[E]) : (toBit & occupied) != 0) return false;
    switch (kindOf(p)) {
        case pawnKind: {
            if (toBit & lastRank<S>()) return false; // a promotion kind of its own
            const Bitboard fromBit = squareMask[from];
            if (kind == captureKind)
                return (pawnTargets<S, towardA>(fromBit) | pawnTargets<S, towardH>(fromBit))
                    & toBit;
            // As in the generator, the second step starts only from an empty third-rank square, so
            // a blocked pawn gets neither step.
            const Bitboard step = pawnStep<S>(fromBit) & ~occupied;
            return (step | pawnStep<S>(step & thirdRank<S>())) & toBit;
        }
        case knightKind:
            return knightAttacks[from] & toBit;
        case bishopKind:
            return bishopAttacks(from) & toBit;
        case rookKind:
            return rookAttacks(from) & toBit;
        case queenKind:
            return queenAttacks(from) & toBit;
        default: // the king the generator knows, on its square
            return from == kingSquare[S]
                && (kingAttacks[from] & ~kingAttacks[kingSquare[E]] & toBit);
    }
}

// These wrappers give every generator the table's signature. The check info is dropped except by
// the evasions, and the captures and evasions pairs call one function for both colours.
MoveEntry* allBlack(MoveEntry* list, const CheckInfo&) { return generateAll<black, scored>(list); }
MoveEntry* allWhite(MoveEntry* list, const CheckInfo&) { return generateAll<white, scored>(list); }
MoveEntry* capturesBlack(MoveEntry* list, const CheckInfo&) { return generateCaptures(list); }
MoveEntry* capturesWhite(MoveEntry* list, const CheckInfo&) { return generateCaptures(list); }
MoveEntry* evasionsBlack(MoveEntry* list, const CheckInfo& info) {
    return generateEvasions(list, info);
}
MoveEntry* evasionsWhite(MoveEntry* list, const CheckInfo& info) {
    return generateEvasions(list, info);
}

} // namespace

MoveEntry* generateMoves(MoveEntry* list) {
    return sideToMove == white ? generateAll<white, scored>(list)
                               : generateAll<black, scored>(list);
}

// The order follows GeneratorKind, Black before White within each kind: captures for White are at
// 2 * 1 + 1 = 3.
const Generator moveGenerators[6]
    = { allBlack, allWhite, capturesBlack, capturesWhite, evasionsBlack, evasionsWhite };

// info must already be filled for the current position. A check overrides kind, so even a request
// for captures gets the full evasions.
MoveEntry* generateFor(GeneratorKind kind, MoveEntry* list, const CheckInfo& info) {
    if (info.checkers) kind = evasionsGenerator;
    return moveGenerators[2 * kind + sideToMove](list, info);
}

// Makes the same choice as generateFor without the table, whose entries for all moves are the
// scored forms.
MoveEntry* generateUnscored(MoveEntry* list, const CheckInfo& info) {
    if (info.checkers) return sideToMoveEvasions<unscored>(list, info);
    return sideToMove == white ? generateAll<white, unscored>(list)
                               : generateAll<black, unscored>(list);
}

// Does not look for a check itself, so a true answer matches the list only when the side to move
// is not in check. The explicit template argument selects the template above rather than this
// function again.
bool listsOrdinaryMove(Move m) {
    return sideToMove == white ? listsOrdinaryMove<white>(m) : listsOrdinaryMove<black>(m);
}
