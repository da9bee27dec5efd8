// The move readers: coordinate text from the interface and SAN from EPD operations, on a few
// positions with castling, en passant and promotions about.
#include "epd/epd.h"
#include "frontend/frontend.h"
#include "fuzz/fuzz.h"
#include "search/search.h"

namespace {
const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -",
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    if (size == 0) return 0;
    currentPly = plyStack;
    if (!setPosition(positions[data[0] % 4], false)) __builtin_trap();
    const std::string text = inputText(data + 1, size - 1, 64);
    const Move        read = textToMove(text.c_str());
    if (read && isLegalMove(read)) {
        applyGameMove(read);
        requireConsistentPosition();
    }
    const Move san = parseSan(text.c_str());
    if (san && isLegalMove(san)) {
        saveUndo();
        makeMove(san);
        requireConsistentPosition();
        unmakeMove(san);
    }
    requireConsistentPosition();
    return 0;
}
