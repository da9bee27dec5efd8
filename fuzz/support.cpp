#include "fuzz/fuzz.h"

#include "engine/engine.h"

#include <cstdio>
#include <cstdlib>

void prepareFuzzing() {
    static bool ready = false;
    if (ready) return;
    initEngine();
    // The engine prints protocol lines; a fuzzer has no use for them.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    ready = true;
}

void requireConsistentPosition() {
    if (*positionInconsistency()) std::abort();
}

std::string inputText(const uint8_t* data, size_t size, size_t limit) {
    std::string text(reinterpret_cast<const char*>(data), size < limit ? size : limit);
    return text.c_str(); // up to the first NUL, as a C string would be read
}
