// The move readers: coordinate text from the interface and SAN from EPD operations, on a few
// positions with castling, en passant and promotions about.
#include "epd/epd.h"
#include "frontend/frontend.h"
#include "fuzz/fuzz.h"
#include "search/search.h"

#include <string>

namespace {
const char* const positions[] = {
    initialPositionText,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -",
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    if (size == 0) return 0;
    // A set-up clears the whole transposition table, so it is done only when the position changes;
    // everything below leaves the position as it found it.
    static int current = -1;
    const int  wanted  = data[0] % 4;
    currentPly         = plyStack;
    if (wanted != current) {
        if (!setPosition(positions[wanted], false)) __builtin_trap();
        current = wanted;
    }
    const std::string text = inputText(data + 1, size - 1, 64);
    for (const Move m : { textToMove(text.c_str()), parseSan(text.c_str()) }) {
        if (!m || !isLegalMove(m)) continue;
        saveUndo();
        makeMove(m);
        requireConsistentPosition();
        unmakeMove(m);
    }
    requireConsistentPosition();
    return 0;
}
