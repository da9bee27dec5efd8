#include "fuzz/fuzz.h"

#include "search/search.h"

#include <cstdio>
#include <cstdlib>

void prepareFuzzing() {
    static bool ready = false;
    if (ready) return;
    initTables();
    ttClear();
    // The engine prints protocol lines; a fuzzer has no use for them.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    ready = true;
}

void requireConsistentPosition() {
    Bitboard pieces[11] = {}, colors[2] = {};
    for (Square s = 0; s < 64; ++s) {
        const PieceCode c = board[s];
        if (c > blackKing) std::abort();
        if (c == empty) continue;
        colors[colorOf(c)] |= squareMask[s];
        if (c < whiteKing)
            pieces[c] |= squareMask[s];
        else if (kingSquare[colorOf(c)] != s)
            std::abort();
    }
    for (int c = 1; c <= 10; ++c)
        if (pieces[c] != pieceBB[c]) std::abort();
    if (colors[0] != colorBB[0] || colors[1] != colorBB[1]) std::abort();
    if (occupied != (colorBB[0] | colorBB[1]) || occupiedRot90 != rotate90(occupied)
        || occupiedA1H8 != rotateA1H8(occupied) || occupiedA8H1 != rotateA8H1(occupied))
        std::abort();
}

std::string inputText(const uint8_t* data, size_t size, size_t limit) {
    std::string text(reinterpret_cast<const char*>(data), size < limit ? size : limit);
    return text.c_str(); // up to the first NUL, as a C string would be read
}
