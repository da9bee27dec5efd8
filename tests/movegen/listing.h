// Helpers for the move generation tests: generated lists as "move score" text, so a failing
// comparison prints both lists in order, and square names for hand-built bitboards.
#pragma once

#include "frontend/frontend.h"
#include "movegen/movegen.h"

#include <string>
#include <vector>

using Listing = std::vector<std::string>;

inline Square squareAt(const char* text) { return (text[0] - 'a') + 8 * ('8' - text[1]); }

// Square s is bit 63 - s. Built without the engine's tables, so it works before they are.
inline Bitboard squaresOf(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= Bitboard(1) << (63 - squareAt(n));
    return b;
}

inline Listing describe(const MoveEntry* begin, const MoveEntry* end) {
    Listing out;
    for (const MoveEntry* e = begin; e != end; ++e)
        out.push_back(moveText(e->move) + " " + std::to_string(e->score));
    return out;
}

// Each generator writes into a list of its own, away from the search's move stack.
inline MoveEntry* scratchList() {
    static MoveEntry list[maxMovesPerPosition];
    return list;
}

inline Listing allMovesListing() {
    MoveEntry* list = scratchList();
    return describe(list, generateMoves(list));
}

inline Listing capturesListing() {
    MoveEntry* list = scratchList();
    return describe(list, generateCaptures(list));
}

inline Listing evasionsListing() {
    CheckInfo info {};
    computeCheckInfo(info);
    MoveEntry* list = scratchList();
    return describe(list, generateEvasions(list, info));
}

// The listed entry whose move text is `text`, or 0 if the list has none.
inline Move findMove(const MoveEntry* begin, const MoveEntry* end, const std::string& text) {
    for (const MoveEntry* e = begin; e != end; ++e)
        if (moveText(e->move) == text) return e->move;
    return 0;
}

inline Bitboard rooksAndQueens() {
    return whiteRooks() | blackRooks() | whiteQueens() | blackQueens();
}
inline Bitboard bishopsAndQueens() {
    return whiteBishops() | blackBishops() | whiteQueens() | blackQueens();
}
