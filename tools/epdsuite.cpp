// epd: a test suite run through the engine's own reader, thread and time control.
#include "engine/engine.h"
#include "epd/epd.h"
#include "frontend/frontend.h"
#include "tools/tools.h"

#include <fstream>
#include <ostream>

namespace {

// The same move, whatever kind bits the SAN reader gave it (it reads a capturing promotion as a
// plain one, and an en passant capture as a quiet move).
bool sameMove(Move a, Move b) {
    if (moveFrom(a) != moveFrom(b) || moveTo(a) != moveTo(b)) return false;
    const bool promotesA = isPromotion(moveKind(a)), promotesB = isPromotion(moveKind(b));
    return promotesA == promotesB && (!promotesA || (moveKind(a) & 3) == (moveKind(b) & 3));
}

std::string idOf(const std::string& line) {
    const size_t at = line.find("id \"");
    if (at == std::string::npos) return "";
    const size_t end = line.find('"', at + 4);
    return line.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
}

} // namespace

int epdCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
    long long ms;
    if (args.size() != 3 || args[1] != "--ms" || !parseCount(args[2], 1, 3600000, ms)) {
        err << "quelta-tools epd: expected FILE --ms N\n";
        return 2;
    }
    std::ifstream file(args[0]);
    if (!file) {
        err << "quelta-tools epd: cannot read " << args[0] << "\n";
        return 2;
    }
    startSession();
    int         solved = 0, total = 0;
    std::string line;
    while (std::getline(file, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        ++total;
        const std::string id = idOf(line);
        out << total << (id.empty() ? "" : " " + id) << ": ";
        if (!setPosition(line.c_str(), false) || (!bestMoveTarget && !avoidMove)) {
            out << "no readable bm/am operation: unsolved\n";
            continue;
        }
        const Move expected = bestMoveTarget ? bestMoveTarget : avoidMove;
        // The same time for every position, as "st" gives it, from the position alone.
        SearchLimits limits;
        limits.moveTimeMs = uint32_t(ms);
        TurnHooks hooks;
        hooks.useBook    = false;
        hooks.playMove   = false;
        const Move found = playTurn(limits, hooks).move;
        const bool ok    = bestMoveTarget ? sameMove(found, expected) : !sameMove(found, expected);
        solved += ok;
        out << "found " << moveText(found) << (bestMoveTarget ? " bm " : " am ")
            << moveText(expected) << (ok ? " solved" : " unsolved") << "\n";
    }
    endSession();
    out << "solved " << solved << " of " << total << "\n";
    return 0;
}
