// The command stream: any bytes on standard input, fed to a fresh command loop with its engine
// thread, must neither crash nor hang it, and any move it plays must be legal.
#include "frontend/frontend.h"
#include "fuzz/fuzz.h"
#include "search/search.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    // Each input starts from the engine's start-up state, and thinks a few milliseconds at most.
    positionReady   = false;
    thinkingLimitMs = 5;
    FILE* input     = fmemopen(const_cast<uint8_t*>(data), size ? size : 1, "r");
    if (!input) return 0;
    if (size == 0) std::fgetc(input); // an empty stream
    commandLoop(input);
    std::fclose(input);
    if (positionReady) requireConsistentPosition();
    return 0;
}
