// Thinking output and the analysis status line, in the xboard protocol's forms.
#include "frontend/xboard.h"
#include "log/log.h"

#include <atomic>
#include <cinttypes>
#include <string>

namespace {

// A mate in N moves shows as 100000 + N, being mated in N as -100000 - N.
constexpr int xboardMateScore = 100000;

int xboardScore(int score) {
    const MateDistance mate = mateDistance(score);
    if (!mate.isMate) return score;
    return mate.sideToMoveMates ? xboardMateScore + mate.moves : -xboardMateScore - mate.moves;
}

// While the engine ponders, the reply it expects leads every line: the interface's board does not
// have it yet. 0 otherwise.
std::atomic<Move> ponderedReply { 0 };
// The last line shown: its number among several, and its first move (0 for a ponder line), so that
// the engine's move can follow its own line.
std::atomic<int>  lastShownLine { 0 };
std::atomic<Move> lastShownMove { 0 };

// PLY SCORE TIME NODES PV, on the engine thread as the listener and on the command thread for the
// answer's own line; the moves only: the log's endings of a line (where the table ran out, a
// mate, a stalemate) are no moves.
void showLine(const IterationInfo& info) {
    const Move  reply = ponderedReply.load();
    std::string pv;
    if (reply) pv = ' ' + moveText(reply);
    for (int i = 0; i < info.pv.length; ++i) pv += ' ' + moveText(info.pv.moves[i]);
    sendFormatted("%d %d %u %" PRIu64 "%s\n", info.depth, xboardScore(info.score),
        info.elapsedMs / msPerCentisecond, info.nodes, pv.c_str());
    lastShownLine = info.line;
    lastShownMove = reply || !info.pv.length ? 0 : info.pv.moves[0];
}

} // namespace

void updateThinkingOutput(const XboardSession& session) {
    iterationListener = session.postThinking || session.analyzing ? showLine : nullptr;
}

void showLinesOf(Move reply) {
    ponderedReply = reply;
    lastShownLine = 0;
    lastShownMove = 0;
}

void showAnswerLine(const XboardSession& session, const TurnResult& answer) {
    if (!session.postThinking || moveKind(answer.move) == markerKind || !answer.pv.length) return;
    if (lastShownLine.load() == 1 && lastShownMove.load() == answer.move) return;
    IterationInfo info {};
    info.depth     = answer.depth;
    info.line      = 1;
    info.score     = answer.score;
    info.nodes     = answer.nodes;
    info.elapsedMs = answer.elapsedMs;
    info.pv        = answer.pv;
    showLine(info);
}

void sendAnalysisStatus() {
    const int  total  = searchProgress.moveCount.load();
    const int  number = searchProgress.moveNumber.load();
    const Move move   = searchProgress.move.load();
    sendFormatted("stat01: %u %" PRIu64 " %d %d %d %s\n", searchElapsedMs() / msPerCentisecond,
        searchProgress.nodes.load(), searchProgress.depth.load(),
        total > number ? total - number : 0, total, move ? moveText(move).c_str() : "");
}
