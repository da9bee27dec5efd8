// leftInCheck: the test after makeMove that rejects the generators' illegal moves.
#include "movegen/movegen.h"
#include "search/search.h"

bool leftInCheck(Move move, Color mover) {
    const Color opponent = 1 - mover;
    if (squareAttacked(kingSquare[mover], opponent)) return true;
    if (!isCastling(moveKind(move))) return false;
    // The king may not castle out of check, nor across the square its rook now stands on. In
    // Chess960 it may cross more squares, or none; any of them attacked now was attacked before the
    // move too, as the castling pieces only left or reached squares of the rank that the king and
    // rook now shield.
    const Castling& c = castlingOf(moveKind(move));
    if (!chess960Castling)
        return squareAttacked(c.kingFrom, opponent) || squareAttacked(c.rookTo, opponent);
    for (Bitboard crossed = c.kingCrosses; crossed; crossed &= crossed - 1)
        if (squareAttacked(firstSquare(crossed), opponent)) return true;
    return false;
}

bool isLegalMove(Move m) {
    static thread_local MoveEntry list[maxMovesPerPosition];
    if (m == 0 || moveKind(m) == markerKind) return false;
    CheckInfo info {};
    computeCheckInfo(info);
    const MoveEntry* end = generateFor(allMovesGenerator, list, info);
    for (const MoveEntry* e = list; e != end; ++e) {
        if (e->move != m) continue;
        const Color side = Color(sideToMove);
        saveUndo();
        makeMove(m);
        const bool illegal = leftInCheck(m, side);
        unmakeMove(m);
        return !illegal;
    }
    return false;
}

Move firstLegalMove() {
    static thread_local MoveEntry list[maxMovesPerPosition];
    CheckInfo                     info {};
    computeCheckInfo(info);
    const MoveEntry* end  = generateFor(allMovesGenerator, list, info);
    const Color      side = Color(sideToMove);
    saveUndo();
    for (const MoveEntry* e = list; e != end; ++e) {
        makeMove(e->move);
        const bool illegal = leftInCheck(e->move, side);
        unmakeMove(e->move);
        if (!illegal) return e->move;
    }
    return info.checkers ? matedMarker : stalemateMarker;
}

std::vector<Move> legalMoveList() {
    static MoveEntry list[maxMovesPerPosition];
    CheckInfo        info {};
    computeCheckInfo(info);
    const MoveEntry*  end = generateFor(allMovesGenerator, list, info);
    std::vector<Move> legal;
    for (const MoveEntry* e = list; e != end; ++e)
        if (isLegalMove(e->move)) legal.push_back(e->move);
    return legal;
}
