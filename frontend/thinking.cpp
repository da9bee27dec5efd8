// Thinking output and the analysis status line, in the xboard protocol's forms.
#include "engine/engine.h"
#include "frontend/frontend.h"
#include "log/log.h"

#include <cinttypes>
#include <cstring>

bool postThinking = false;
bool analyzing    = false;

namespace {

constexpr int xboardMateScore = 100000;
constexpr int centisecondMs   = 10;

// Runs on the engine thread: PLY SCORE TIME NODES PV.
void printThinking(const IterationInfo& info) {
    char pv[pvTextSize];
    std::strncpy(pv, info.pv, sizeof pv - 1);
    pv[sizeof pv - 1] = '\0';
    size_t length     = std::strlen(pv);
    while (length && pv[length - 1] == ' ') pv[--length] = '\0';
    sendFormatted("%d %d %u %" PRIu64 " %s\n", info.depth, xboardScore(info.score),
        info.elapsedMs / centisecondMs, info.nodes, pv);
}

} // namespace

int xboardScore(int score) {
    if (score >= mateScore - plyStackSize) {
        const int plies = mateScore - score;
        return xboardMateScore + (plies + 1) / 2;
    }
    if (score <= plyStackSize - mateScore) {
        const int plies = mateScore + score;
        return -xboardMateScore - plies / 2;
    }
    return score;
}

void updateThinkingOutput() {
    iterationReport = postThinking || analyzing ? printThinking : nullptr;
}

void sendAnalysisStatus() {
    const int  total  = searchProgress.moveCount.load();
    const int  number = searchProgress.moveNumber.load();
    const Move move   = searchProgress.move.load();
    sendFormatted("stat01: %u %" PRIu64 " %d %d %d %s\n", searchElapsedMs() / centisecondMs,
        searchProgress.nodes.load(), searchProgress.depth.load(),
        total > number ? total - number : 0, total, move ? moveText(move).c_str() : "");
}
