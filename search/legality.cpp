// leftInCheck: the test after makeMove that rejects the generators' illegal moves.
#include "movegen/movegen.h"
#include "search/search.h"

bool leftInCheck(Move move, Color mover) {
    const Color opponent = 1 - mover;
    if (squareAttacked(kingSquare[mover], opponent)) return true;
    switch (moveKind(move)) {
        case whiteCastleShortKind:
            return squareAttacked(60, opponent) || squareAttacked(61, opponent);
        case whiteCastleLongKind:
            return squareAttacked(60, opponent) || squareAttacked(59, opponent);
        case blackCastleShortKind:
            return squareAttacked(4, opponent) || squareAttacked(5, opponent);
        case blackCastleLongKind:
            return squareAttacked(4, opponent) || squareAttacked(3, opponent);
        default:
            return false;
    }
}

bool isLegalMove(Move m) {
    static MoveEntry list[maxMovesPerPosition];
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
    static MoveEntry list[maxMovesPerPosition];
    CheckInfo        info {};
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
