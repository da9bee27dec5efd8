// The UCI command stream: any bytes after a first line "uci", fed to a fresh command loop with its
// engine thread, must neither crash nor hang it; every "bestmove" it sends must name a legal move
// of the position it answers, or be "0000" when that position has none, and the position must
// stay consistent.
#include "frontend/frontend.h"
#include "fuzz/fuzz.h"
#include "movegen/movegen.h"
#include "search/search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The coordinate texts of the legal moves of the current position, worked out here from the
// generators and the check test rather than by the engine's own legality function, which chose
// the move being checked.
std::vector<std::string> legalMoveTexts() {
    static MoveEntry list[maxMovesPerPosition];
    CheckInfo        info {};
    computeCheckInfo(info);
    const MoveEntry*         end  = generateFor(allMovesGenerator, list, info);
    const Color              side = Color(sideToMove);
    std::vector<std::string> texts;
    for (const MoveEntry* e = list; e != end; ++e) {
        saveUndo();
        makeMove(e->move);
        const bool illegal = leftInCheck(e->move, side);
        unmakeMove(e->move);
        if (!illegal) texts.push_back(moveText(e->move));
    }
    return texts;
}

// A "bestmove" goes out on the command thread once the engine thread is idle, with the position
// it answers still on the board: the check can read that position as it stands.
void checkBestMove(std::string_view line) {
    constexpr std::string_view prefix = "bestmove ";
    if (line.substr(0, prefix.size()) != prefix) return;
    std::string_view move = line.substr(prefix.size());
    move                  = move.substr(0, move.find_first_of(" \r"));
    const bool searchable = positionReady && positionIsSound();
    if (move == "0000") {
        if (searchable && !legalMoveTexts().empty()) std::abort();
        return;
    }
    if (!searchable) std::abort();
    for (const std::string& legal : legalMoveTexts())
        if (legal == move) return;
    std::abort();
}

// The engine's output, gathered into lines. stdio serialises the writes of the two threads.
std::string pendingOutput;

ssize_t readEngineOutput(void*, const char* data, size_t size) {
    pendingOutput.append(data, size);
    for (size_t end; (end = pendingOutput.find('\n')) != std::string::npos;) {
        checkBestMove(std::string_view(pendingOutput).substr(0, end));
        pendingOutput.erase(0, end + 1);
    }
    return ssize_t(size);
}

// The engine writes its protocol lines to stdout; they go to the checks above instead.
void watchEngineOutput() {
    static FILE* watched = fopencookie(
        nullptr, "w", cookie_io_functions_t { nullptr, readEngineOutput, nullptr, nullptr });
    if (!watched) std::abort();
    stdout = watched;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    static const bool watching = (watchEngineOutput(), true);
    (void)watching;
    // Each input starts from the engine's start-up state, and thinks a few milliseconds at most.
    positionReady   = false;
    thinkingLimitMs = 5;
    // "setoption name Hash" outlives a session; a new process would start with the default table.
    constexpr size_t defaultTableMegabytes = (ttBucketBytes << (defaultTtHalfBits + 1)) >> 20;
    if (ttMegabytes() != defaultTableMegabytes && !ttResize(defaultTableMegabytes)) std::abort();
    pendingOutput.clear();

    std::string session = "uci\n";
    session.append(reinterpret_cast<const char*>(data), size);
    FILE* input = fmemopen(session.data(), session.size(), "r");
    if (!input) return 0;
    commandLoop(input);
    std::fclose(input);
    std::fflush(stdout);
    if (positionReady) requireConsistentPosition();
    return 0;
}
