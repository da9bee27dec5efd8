// Book files: any bytes load or fail cleanly, and leave the initial position as it was.
#include "book/book.h"
#include "fuzz/fuzz.h"
#include "search/search.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    static const std::string path = "/tmp/quelta-book-fuzz-" + std::to_string(getpid());
    FILE*                    file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    currentPly = plyStack;
    // The loader leaves the position as it found it, so one set-up (which clears the whole
    // transposition table) serves every input.
    static const bool ready = setPosition(initialPositionText, false);
    if (!ready) __builtin_trap();
    static const uint64_t key = hashKey;
    loadOpeningBook(path.c_str());
    if (hashKey != key || currentPly != plyStack || historyTop != gameHistory) __builtin_trap();
    requireConsistentPosition();
    return 0;
}
