// The Zobrist table: fixed pseudo-random numbers from a seeded generator, built by the compiler.
#include "position/position.h"

namespace {

constexpr uint64_t splitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z          = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z          = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// splitMix is a bijection of its counter, so consecutive draws are distinct; a zero is skipped
// so that every term changes the key.
constexpr ZobristTable makeZobrist() {
    ZobristTable table {};
    uint64_t     state = 0x51E17A0C0FFEE123ull;
    for (auto& row : table)
        for (auto& value : row) {
            do value = splitMix(state);
            while (value == 0);
        }
    return table;
}

} // namespace

// constinit: the whole table is computed by the compiler, nothing runs at start-up.
constinit const ZobristTable zobrist = makeZobrist();
