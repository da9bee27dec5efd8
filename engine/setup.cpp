// Start-up and the set-up of a game: the steps that span the position, the table, the book, the
// EPD operations and the search's memory.
#include "book/book.h"
#include "engine/engine.h"
#include "epd/epd.h"
#include "eval/eval.h"

#include <cstring>
#include <string_view>

char openingBookFile[bookPathCapacity] = "Quelta.book";
static_assert(
    std::string_view(bookFileName) == "Quelta.book", "the default is the book's own name");

bool setOpeningBookFile(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= bookPathCapacity) return false;
    std::memcpy(openingBookFile, path, length + 1);
    return true;
}

void initEngine() {
    static bool ready = false;
    if (ready) return;
    initTables();
    selectPieceSquareTables();
    ttClear();
    currentPly = plyStack;
    ready      = true;
}

bool setPosition(const char* text, bool loadBook, bool* bookFailed) {
    if (bookFailed) *bookFailed = false;
    saveSetupState();
    resetEpdOperations();
    const char* operations = nullptr;
    if (!readFen(text, &operations)) {
        restoreSetupState();
        return false;
    }
    scanEpdOperations(operations);

    // A fresh table, the book when asked for, and the age every searched entry carries; the book's
    // entries keep age 0, which no search writes.
    ttClear();
    if (loadBook && !loadOpeningBook(openingBookFile) && bookFailed) *bookFailed = true;
    ttAge = 1;

    // A move that cannot be read rejects the whole text.
    if (!resolveEpdOperations()) {
        restoreSetupState();
        return false;
    }

    // Forget what the search learnt about other positions.
    clearSearchMemory();
    clearPawnHashTable();
    recordSetUp(text);
    return true;
}
