// perft, divide and the perft EPD runner, the move-list views, and the perft speed benchmark.
#include "frontend/frontend.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tools/tools.h"

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>

namespace {

constexpr long long maxPerftDepth = 12;

// The squares a move must start from for leftInCheck to be asked: the quick test of its
// check-information form, taken once per position instead of once per move. Out of check, a move
// other than the king's can expose the king only by leaving a line through it that an enemy slider
// of the line's kind stands on; in check, every move is tested. The king's own square is in the
// set, so that king moves and castling are always tested (en passant is, by its kind).
Bitboard originsToTest(Color side, const CheckInfo& info) {
    if (info.checkers) return ~Bitboard(0);
    const Color    enemy    = 1 - side;
    const Square   king     = kingSquare[side];
    const Bitboard queens   = pieceBB[pieceCode(queenKind, enemy)];
    const Bitboard straight = rookAttacksEmpty[king];
    const Bitboard diagonal = bishopAttacksEmpty[king];
    Bitboard       origins  = squareMask[king];
    if (straight & (pieceBB[pieceCode(rookKind, enemy)] | queens)) origins |= straight;
    if (diagonal & (pieceBB[pieceCode(bishopKind, enemy)] | queens)) origins |= diagonal;
    return origins;
}

uint64_t perftFrom(int depth, MoveEntry* list) {
    CheckInfo& info = currentPly->check;
    computeCheckInfo(info);
    MoveEntry* const end     = generateUnscored(list, info);
    const Color      side    = Color(sideToMove);
    const Bitboard   origins = originsToTest(side, info);
    saveUndo();
    uint64_t nodes = 0;
    for (const MoveEntry* e = list; e != end; ++e) {
        // A copy the compiler keeps in a register: makeMove's byte stores might alias the entry.
        const Move move = e->move;
        makeMove(move);
        const bool tested
            = (squareMask[moveFrom(move)] & origins) || moveKind(move) == enPassantKind;
        if (!tested || !leftInCheck(move, side)) {
            if (depth == 1) {
                ++nodes;
            } else {
                ++currentPly;
                nodes += perftFrom(depth - 1, end);
                --currentPly;
            }
        }
        unmakeMove(move);
    }
    return nodes;
}

// DEPTH and an optional FEN, shared by perft and divide.
bool depthAndPosition(const Arguments& args, std::ostream& err, const char* command, int& depth) {
    long long d;
    if (args.empty() || args.size() > 2 || !parseCount(args[0], 1, maxPerftDepth, d)) {
        err << "quelta-tools " << command << ": expected DEPTH (1-" << maxPerftDepth
            << ") and an optional FEN\n";
        return false;
    }
    depth = int(d);
    if (!setUpFen(args.size() == 2 ? args[1] : initialPositionText)) {
        err << "quelta-tools " << command << ": illegal position\n";
        return false;
    }
    return true;
}

int perftEpd(const Arguments& args, std::ostream& out, std::ostream& err) {
    long long maxNodes = -1;
    if (args.size() == 4 && args[2] == "--max-nodes") {
        if (!parseCount(args[3], 0, INT64_MAX, maxNodes)) {
            err << "quelta-tools perft: --max-nodes needs a number\n";
            return 2;
        }
    } else if (args.size() != 2) {
        err << "quelta-tools perft: expected --epd FILE [--max-nodes N]\n";
        return 2;
    }
    std::ifstream file(args[1]);
    if (!file) {
        err << "quelta-tools perft: cannot read " << args[1] << "\n";
        return 2;
    }
    int         passed = 0, failed = 0;
    std::string line;
    while (std::getline(file, line)) {
        const size_t firstCount = line.find(";D");
        if (firstCount == std::string::npos) continue;
        const std::string  fen = line.substr(0, firstCount);
        std::istringstream counts(line.substr(firstCount));
        std::string        depthField;
        unsigned long long expected;
        while (counts >> depthField >> expected) {
            long long depth;
            if (depthField.size() < 3 || !parseCount(depthField.substr(2), 1, maxPerftDepth, depth))
                continue;
            if (maxNodes >= 0 && expected > (unsigned long long)maxNodes) continue;
            if (!setUpFen(fen)) {
                out << "illegal position: " << fen << "\n";
                ++failed;
                break;
            }
            const uint64_t nodes = perft(int(depth));
            if (nodes == expected) {
                ++passed;
            } else {
                out << "mismatch: " << fen << " depth " << depth << " expected " << expected
                    << " got " << nodes << "\n";
                ++failed;
            }
        }
    }
    out << passed << " passed, " << failed << " failed\n";
    return failed ? 1 : 0;
}

} // namespace

uint64_t perft(int depth) {
    currentPly = plyStack;
    return depth < 1 ? 1 : perftFrom(depth, moveStack);
}

int perftCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && args[0] == "--epd") return perftEpd(args, out, err);
    int depth;
    if (!depthAndPosition(args, err, "perft", depth)) return 2;
    out << "nodes " << perft(depth) << "\n";
    return 0;
}

int divideCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
    int depth;
    if (!depthAndPosition(args, err, "divide", depth)) return 2;
    currentPly      = plyStack;
    CheckInfo& info = currentPly->check;
    computeCheckInfo(info);
    MoveEntry* const end  = generateUnscored(moveStack, info);
    const Color      side = Color(sideToMove);
    saveUndo();
    uint64_t total = 0;
    for (MoveEntry* e = moveStack; e != end; ++e) {
        makeMove(e->move);
        if (!leftInCheck(e->move, side)) {
            ++currentPly;
            const uint64_t nodes = depth == 1 ? 1 : perftFrom(depth - 1, end);
            --currentPly;
            out << moveText(e->move) << " " << nodes << "\n";
            total += nodes;
        }
        unmakeMove(e->move);
    }
    out << "nodes " << total << "\n";
    return 0;
}

int movesCommand(const Arguments& args, std::ostream& out, std::ostream& err, bool capturesOnly) {
    const char* name = capturesOnly ? "captures" : "moves";
    if (args.size() != 1) {
        err << "quelta-tools " << name << ": expected one FEN argument\n";
        return 2;
    }
    if (!setUpFen(args[0])) {
        out << "illegal position\n";
        return 1;
    }
    CheckInfo info {};
    computeCheckInfo(info);
    const MoveEntry* end
        = generateFor(capturesOnly ? capturesGenerator : allMovesGenerator, moveStack, info);
    for (const MoveEntry* e = moveStack; e != end; ++e)
        out << moveText(e->move) << " " << e->score << "\n";
    out << "count " << (end - moveStack) << "\n";
    return 0;
}

int perftBenchCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (!args.empty()) {
        err << "quelta-tools perftbench: takes no arguments\n";
        return 2;
    }
    struct Case {
        const char* fen;
        int         depth;
    };
    static constexpr Case cases[] = {
        { initialPositionText, 6 },
        { "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 5 },
    };
    for (const Case& c : cases) {
        setUpFen(c.fen);
        const auto     start = std::chrono::steady_clock::now();
        const uint64_t nodes = perft(c.depth);
        const double   seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out << "perft " << c.depth << " nodes " << nodes << " time_ms " << uint64_t(seconds * 1000)
            << " nps " << uint64_t(nodes / (seconds > 0 ? seconds : 1e-9)) << "  " << c.fen << "\n";
    }
    return 0;
}
