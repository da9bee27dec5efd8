// Thinking output and the analysis status line, in the xboard protocol's forms.
#include "frontend/xboard.h"
#include "log/log.h"

#include <cinttypes>
#include <cstring>

namespace {

// A mate in N moves shows as 100000 + N, being mated in N as -100000 - N.
constexpr int xboardMateScore = 100000;

int xboardScore(int score) {
    const MateDistance mate = mateDistance(score);
    if (!mate.isMate) return score;
    return mate.sideToMoveMates ? xboardMateScore + mate.moves : -xboardMateScore - mate.moves;
}

// Runs on the engine thread: PLY SCORE TIME NODES PV, the line as the log writes it.
void printThinking(const IterationInfo& info) {
    char pv[pvTextSize];
    formatPv(pv, info.pv);
    size_t length = std::strlen(pv);
    while (length && pv[length - 1] == ' ') pv[--length] = '\0';
    sendFormatted("%d %d %u %" PRIu64 " %s\n", info.depth, xboardScore(info.score),
        info.elapsedMs / msPerCentisecond, info.nodes, pv);
}

} // namespace

void updateThinkingOutput(const XboardSession& session) {
    iterationListener = session.postThinking || session.analyzing ? printThinking : nullptr;
}

void sendAnalysisStatus() {
    const int  total  = searchProgress.moveCount.load();
    const int  number = searchProgress.moveNumber.load();
    const Move move   = searchProgress.move.load();
    sendFormatted("stat01: %u %" PRIu64 " %d %d %d %s\n", searchElapsedMs() / msPerCentisecond,
        searchProgress.nodes.load(), searchProgress.depth.load(),
        total > number ? total - number : 0, total, move ? moveText(move).c_str() : "");
}
