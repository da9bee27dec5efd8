// book import: a Polyglot book (.bin) walked from the initial position and written as the engine's
// own book of lines.
//
// The walk grows a tree of lines best first: the next position opened is always the one that a
// game following the book reaches most often, reading each move's weight as its share of the
// games played from its position. Opening a position replaces its line by one line per kept move,
// so the number of lines grows only while there is room under the cap; once the cap is reached,
// each line still goes on with its position's heaviest move until the depth or the book ends.
#include "book/book.h"
#include "tools/tools.h"

#include <algorithm>
#include <ostream>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr long long defaultPlies        = 16;
constexpr long long defaultMinWeight    = 1; // weight 0 marks a move the book says never to play
constexpr long long defaultSharePercent = 10;
constexpr long long defaultLines        = 1000;
constexpr long long maxLines            = 1000000;
constexpr long long maxWeight           = 65535;

struct ImportOptions {
    long long plies        = defaultPlies;
    long long minWeight    = defaultMinWeight;
    long long sharePercent = defaultSharePercent;
    long long lines        = defaultLines;
};

struct Node {
    Move             move;   // the move that reached this position; 0 at the root
    int              parent; // -1 at the root
    int              depth;  // plies from the initial position
    double           reach;  // the share of the book's games that get here
    std::vector<int> children;
};

// The engine stores a book move under its own key and the side to move, so positions are the same
// for the walk when those agree (the engine's key keeps an en passant square that Polyglot's
// drops, so one Polyglot position can be two of the engine's; both then get their book move).
using EngineKey = std::pair<uint64_t, int>;
EngineKey engineKey() { return { hashKey, sideToMove }; }

class BookWalk {
public:
    BookWalk(const std::vector<PolyglotEntry>& entries, const ImportOptions& options)
        : entries_(entries)
        , options_(options) { }

    void run();
    // The lines, one record per leaf below the root, each position's heaviest move in the last
    // line through it: where lines share a position, the engine keeps the latest line's move.
    std::vector<std::vector<Move>> lines() const;
    long long                      positions() const;
    size_t                         skippedMoves() const { return skipped_.size(); }

private:
    struct Candidate {
        Move     move;
        uint32_t weight;
    };

    void                   goTo(int node);
    std::vector<Candidate> bookMoves();
    void                   open(int node);
    void collect(int node, std::vector<Move>& line, std::vector<std::vector<Move>>& out) const;

    const std::vector<PolyglotEntry>& entries_;
    const ImportOptions&              options_;
    std::vector<Node>                 nodes_;
    std::vector<int>                  path_;     // the nodes whose moves are made on the board
    std::vector<EngineKey>            pathKeys_; // the root's key, then one after each move
    std::set<EngineKey>               opened_;
    std::set<size_t>                  skipped_; // entries whose move is not legal in its position
    long long                         leaves_ = 1;
    using Queued = std::pair<double, int>; // reach, then the earlier node first
    struct Later {
        bool operator()(const Queued& a, const Queued& b) const {
            return a.first < b.first || (a.first == b.first && a.second > b.second);
        }
    };
    std::priority_queue<Queued, std::vector<Queued>, Later> queue_;
};

// Takes back and makes moves until the board shows `node`'s position.
void BookWalk::goTo(int node) {
    std::vector<int> target;
    for (int n = node; n > 0; n = nodes_[n].parent) target.push_back(n);
    std::reverse(target.begin(), target.end());
    size_t common = 0;
    while (common < path_.size() && common < target.size() && path_[common] == target[common])
        ++common;
    while (path_.size() > common) {
        --currentPly;
        unmakeMove(nodes_[path_.back()].move);
        path_.pop_back();
        pathKeys_.pop_back();
    }
    for (size_t i = common; i < target.size(); ++i) {
        saveUndo();
        makeMove(nodes_[target[i]].move);
        ++currentPly;
        path_.push_back(target[i]);
        pathKeys_.push_back(engineKey());
    }
}

// The book's legal moves for the board's position, weights of repeated entries added up.
std::vector<BookWalk::Candidate> BookWalk::bookMoves() {
    const uint64_t          key   = polyglotKey();
    const auto              first = std::lower_bound(entries_.begin(), entries_.end(), key,
                     [](const PolyglotEntry& e, uint64_t k) { return e.key < k; });
    const std::vector<Move> legal = legalMoveList();
    std::vector<Candidate>  found;
    for (auto e = first; e != entries_.end() && e->key == key; ++e) {
        const Move m = polyglotMoveToMove(e->move, legal);
        if (!m) {
            skipped_.insert(size_t(e - entries_.begin()));
            continue;
        }
        auto same = std::find_if(
            found.begin(), found.end(), [m](const Candidate& c) { return c.move == m; });
        if (same == found.end())
            found.push_back({ m, e->weight });
        else
            same->weight += e->weight;
    }
    return found;
}

void BookWalk::open(int node) {
    goTo(node);
    // A position reached again through another order of moves keeps the book move of its first
    // opening: the engine finds it whichever way the game arrives.
    if (!opened_.insert(engineKey()).second) return;
    std::vector<Candidate> moves = bookMoves();
    uint64_t               total = 0, heaviest = 0;
    for (const Candidate& c : moves) {
        total += c.weight;
        heaviest = std::max<uint64_t>(heaviest, c.weight);
    }

    // Keep the moves heavy enough, and none that repeats a position of this line: a line must
    // lead somewhere new.
    std::vector<Candidate> kept;
    for (const Candidate& c : moves) {
        if (c.weight < uint64_t(options_.minWeight)
            || uint64_t(c.weight) * 100 < heaviest * uint64_t(options_.sharePercent))
            continue;
        saveUndo();
        makeMove(c.move);
        const bool repeats
            = std::find(pathKeys_.begin(), pathKeys_.end(), engineKey()) != pathKeys_.end();
        unmakeMove(c.move);
        if (!repeats) kept.push_back(c);
    }
    std::stable_sort(kept.begin(), kept.end(),
        [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });

    // Each move beyond the first adds a line; the heaviest ones get the room that is left.
    const long long room = options_.lines - leaves_;
    if (kept.size() > size_t(room + 1)) kept.resize(size_t(room + 1));
    if (kept.empty()) return;
    leaves_ += static_cast<long long>(kept.size()) - 1;
    for (const Candidate& c : kept) {
        const double share = total ? double(c.weight) / double(total) : 1.0 / double(kept.size());
        const int    child = int(nodes_.size());
        nodes_.push_back({ c.move, node, nodes_[node].depth + 1, nodes_[node].reach * share, {} });
        nodes_[node].children.push_back(child);
        if (nodes_[child].depth < options_.plies) queue_.push({ nodes_[child].reach, child });
    }
}

void BookWalk::run() {
    setUpFen(initialPositionText);
    nodes_.assign(1, Node { 0, -1, 0, 1.0, {} });
    path_.clear();
    pathKeys_.assign(1, engineKey());
    queue_.push({ 1.0, 0 });
    while (!queue_.empty()) {
        const int node = queue_.top().second;
        queue_.pop();
        open(node);
    }
    goTo(0);
}

void BookWalk::collect(
    int node, std::vector<Move>& line, std::vector<std::vector<Move>>& out) const {
    const Node& n = nodes_[node];
    if (node != 0) line.push_back(n.move);
    if (n.children.empty()) {
        if (!line.empty()) out.push_back(line);
    } else {
        // Children were made heaviest first; write them lightest first.
        for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) collect(*c, line, out);
    }
    if (node != 0) line.pop_back();
}

std::vector<std::vector<Move>> BookWalk::lines() const {
    std::vector<std::vector<Move>> out;
    std::vector<Move>              line;
    collect(0, line, out);
    return out;
}

long long BookWalk::positions() const {
    return std::count_if(
        nodes_.begin(), nodes_.end(), [](const Node& n) { return !n.children.empty(); });
}

std::string counted(long long count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

bool parseOptions(const Arguments& args, ImportOptions& options, std::ostream& err) {
    struct Option {
        const char* name;
        long long   low, high;
        long long*  value;
    };
    const Option known[] = {
        { "--plies", 1, maxBookLineLength, &options.plies },
        { "--min-weight", 0, maxWeight, &options.minWeight },
        { "--share", 0, 100, &options.sharePercent },
        { "--lines", 1, maxLines, &options.lines },
    };
    for (size_t i = 2; i < args.size(); i += 2) {
        const Option* option = nullptr;
        for (const Option& o : known)
            if (args[i] == o.name) option = &o;
        if (!option) {
            err << "quelta-tools book import: unknown option '" << args[i] << "'\n";
            return false;
        }
        if (i + 1 >= args.size()
            || !parseCount(args[i + 1], option->low, option->high, *option->value)) {
            err << "quelta-tools book import: " << option->name << " needs a number from "
                << option->low << " to " << option->high << "\n";
            return false;
        }
    }
    return true;
}

} // namespace

int bookImportCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
    ImportOptions options;
    if (args.size() < 2) {
        err << "quelta-tools book import: expected IN.bin OUT [--plies N] [--min-weight W] "
               "[--share PERCENT] [--lines M]\n";
        return 2;
    }
    if (!parseOptions(args, options, err)) return 2;
    std::vector<PolyglotEntry> entries;
    std::string                error;
    if (!readPolyglotBook(args[0], entries, error)) {
        err << "quelta-tools book import: " << error << "; " << args[1] << " not written\n";
        return 1;
    }
    BookWalk walk(entries, options);
    walk.run();
    const std::vector<std::vector<Move>> lines = walk.lines();
    out << "read " << args[0] << ": " << entries.size() << " entries\n";
    if (walk.skippedMoves())
        out << "book moves not legal in their position, skipped: " << walk.skippedMoves() << "\n";
    if (lines.empty()) {
        err << "quelta-tools book import: no book move for the initial position is kept; "
            << args[1] << " not written\n";
        return 1;
    }
    if (!writeBookFile(args[1], lines, error)) {
        err << "quelta-tools book import: " << error << "\n";
        return 2;
    }
    out << "book " << args[1] << ": " << counted(lines.size(), "line") << ", "
        << counted(walk.positions(), "position") << "\n";
    return 0;
}
