// Start-up and the set-up of a game: the steps that span the position, the table, the book, the
// EPD operations and the search's memory.
#include "book/book.h"
#include "engine/engine.h"
#include "epd/epd.h"
#include "eval/eval.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unistd.h>

char openingBookFile[bookPathCapacity] = "Quelta.book";
static_assert(
    std::string_view(bookFileName) == "Quelta.book", "the default is the book's own name");

bool setOpeningBookFile(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= bookPathCapacity) return false;
    std::memcpy(openingBookFile, path, length + 1);
    return true;
}

namespace {

bool canOpen(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file) std::fclose(file);
    return file != nullptr;
}

// Where an install puts the book: the data directory the build was configured for, and the same
// directory seen from the installed engine's own directory. The build passes both; a build by other
// means has neither, and only the working directory counts.
#ifndef QUELTA_DATA_DIR
#define QUELTA_DATA_DIR ""
#define QUELTA_DATA_FROM_BIN ""
#endif
constexpr char installedDataDirectory[]   = QUELTA_DATA_DIR;
constexpr char dataFromProgramDirectory[] = QUELTA_DATA_FROM_BIN;

// Room for a program's path, the way to the data directory and the book's name.
char installedBookPath[2 * bookPathCapacity];

// The book of the install the running program belongs to, found from the program's own directory:
// an install under any prefix finds its book. The program in the build directory finds none, as
// build/../share/quelta is no install.
bool findBookBesideProgram() {
    if (!*dataFromProgramDirectory) return false;
    char          program[bookPathCapacity];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return false;
    program[length]       = '\0';
    char* const lastSlash = std::strrchr(program, '/');
    if (!lastSlash) return false;
    *lastSlash = '\0';
    std::snprintf(installedBookPath, sizeof installedBookPath, "%s/%s/%s", program,
        dataFromProgramDirectory, bookFileName);
    return canOpen(installedBookPath);
}

// The book of the install the build was configured for, for a program copied out of it.
bool findBookInDataDirectory() {
    if (!*installedDataDirectory) return false;
    std::snprintf(
        installedBookPath, sizeof installedBookPath, "%s/%s", installedDataDirectory, bookFileName);
    return canOpen(installedBookPath);
}

} // namespace

const char* bookFileToLoad() {
    // A book the user named is theirs: it is read as given, and its absence is reported.
    if (std::strcmp(openingBookFile, bookFileName) != 0 || canOpen(openingBookFile))
        return openingBookFile;
    // Interfaces start engines in directories of their own choosing, so the default book is also
    // looked for where it was installed. Finding none, the working directory's name is loaded and
    // its absence reported as before.
    if (findBookBesideProgram() || findBookInDataDirectory()) return installedBookPath;
    return openingBookFile;
}

void initEngine() {
    // Each thread has stacks of its own, and any thread may be the first to call.
    if (!currentPly || !historyTop) resetStackPointers();
    static bool ready = false;
    if (ready) return;
    initTables();
    selectPieceSquareTables();
    ttClear();
    ready = true;
}

void setChess960(bool on, CastlingNotation notation) {
    chess960         = on;
    castlingNotation = on ? notation : CastlingNotation::kingSteps;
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
    // The book's lines start from the initial position: any other set-up simply has no book, which
    // is no error.
    if (loadBook && !chess960 && hashKey == initialPositionKey()
        && !loadOpeningBook(bookFileToLoad()) && bookFailed)
        *bookFailed = true;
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
