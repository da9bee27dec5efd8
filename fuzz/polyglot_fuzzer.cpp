// Polyglot books: any bytes, imported as a .bin book into the engine's own book format, must
// neither crash nor hang the import. A file the reader has to refuse (empty, ending inside an
// entry, keys out of order) writes nothing, and neither does a book that keeps no move for the
// initial position. Anything written is a whole book the engine loads: lines within the options'
// limits, each move a legal book move of its position, weighty enough to be kept, and no line
// coming back to a position it passed. The engine's game book reads the same bytes, in memory and
// from the file, as the format lays them out, and a game played from it by drawn moves makes only
// legal moves the book lists with weight, each position offering every legal move the book lists.
#include "book/book.h"
#include "fuzz/fuzz.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tools/tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Each input is imported twice: with the usual limits, and keeping every move, weight 0 too, down
// to the longest line the engine's book holds but with room for very few lines.
struct ImportRun {
    size_t   plies;
    uint64_t minWeight, sharePercent;
    size_t   lines;
};
constexpr ImportRun importRuns[] = { { 16, 1, 10, 1000 }, { maxBookLineLength, 0, 0, 3 } };

Arguments importArguments(const std::string& bin, const std::string& book, const ImportRun& run) {
    return { bin, book, "--plies", std::to_string(run.plies), "--min-weight",
        std::to_string(run.minWeight), "--share", std::to_string(run.sharePercent), "--lines",
        std::to_string(run.lines) };
}

void require(bool condition) {
    if (!condition) std::abort();
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The entries as the format lays them out, read here without the import's reader.
std::vector<PolyglotEntry> readEntries(const uint8_t* data, size_t size) {
    auto bigEndian = [](const uint8_t* bytes, int count) {
        uint64_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
        return value;
    };
    std::vector<PolyglotEntry> entries;
    for (size_t at = 0; at + polyglotEntrySize <= size; at += polyglotEntrySize)
        entries.push_back({ bigEndian(data + at, 8), uint16_t(bigEndian(data + at + 8, 2)),
            uint16_t(bigEndian(data + at + 10, 2)), uint32_t(bigEndian(data + at + 12, 4)) });
    return entries;
}

bool readerMustRefuse(const std::vector<PolyglotEntry>& entries, size_t size) {
    if (size == 0 || size % polyglotEntrySize != 0) return true;
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].key < entries[i - 1].key) return true;
    return false;
}

// The legal moves of the current position, from the generators and the check test.
std::vector<Move> legalMovesHere() {
    static MoveEntry list[maxMovesPerPosition];
    CheckInfo        info {};
    computeCheckInfo(info);
    const MoveEntry*  end  = generateFor(allMovesGenerator, list, info);
    const Color       side = Color(sideToMove);
    std::vector<Move> legal;
    for (const MoveEntry* e = list; e != end; ++e) {
        saveUndo();
        makeMove(e->move);
        if (!leftInCheck(e->move, side)) legal.push_back(e->move);
        unmakeMove(e->move);
    }
    return legal;
}

// The Polyglot codes that name move m: squares counted from a1, and castling written as the king
// taking its rook (or, as some writers do, as the king's step).
std::vector<uint16_t> polyglotCodes(Move m) {
    // Polyglot's promotion pieces, in the engine's promotion order queen, knight, rook, bishop.
    constexpr int promotionCodes[4] = { 4, 1, 3, 2 };
    const int     kind              = moveKind(m);
    const int     promotion         = isPromotion(kind) ? promotionCodes[kind & 3] : 0;
    const auto    code              = [&](Square to) {
        return uint16_t(promotion << 12 | (moveFrom(m) ^ 56) << 6 | (to ^ 56));
    };
    std::vector<uint16_t> codes { code(moveTo(m)) };
    if (isCastling(kind))
        codes.push_back(code(moveTo(m) > moveFrom(m) ? moveTo(m) + 1 : moveTo(m) - 2));
    return codes;
}

// What the book says of m in the position with this key: whether it lists the move at all, and
// its weight, repeated entries added up. The entries are in key order.
struct BookShare {
    bool     listed = false;
    uint64_t weight = 0;
};
BookShare bookShare(const std::vector<PolyglotEntry>& entries, uint64_t key, Move m) {
    const std::vector<uint16_t> codes = polyglotCodes(m);
    BookShare                   share;
    auto                        e = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const PolyglotEntry& entry, uint64_t k) { return entry.key < k; });
    for (; e != entries.end() && e->key == key; ++e)
        if (std::find(codes.begin(), codes.end(), e->move) != codes.end()) {
            share.listed = true;
            share.weight += e->weight;
        }
    return share;
}

// Checks one written line move by move from the initial position, then takes it back.
void checkLine(const std::vector<Move>& line, const std::vector<PolyglotEntry>& entries,
    const ImportRun& run) {
    std::vector<std::pair<uint64_t, int>> passed { { hashKey, sideToMove } };
    for (size_t i = 0; i < line.size(); ++i) {
        const Move              m     = line[i];
        const std::vector<Move> legal = legalMovesHere();
        require(std::find(legal.begin(), legal.end(), m) != legal.end());
        const uint64_t key      = polyglotKey();
        uint64_t       heaviest = 0;
        for (Move other : legal)
            heaviest = std::max(heaviest, bookShare(entries, key, other).weight);
        const BookShare share = bookShare(entries, key, m);
        require(share.listed && share.weight >= run.minWeight
            && share.weight * 100 >= heaviest * run.sharePercent);
        saveUndo();
        makeMove(m);
        ++currentPly;
        const std::pair<uint64_t, int> here { hashKey, sideToMove };
        require(std::find(passed.begin(), passed.end(), here) == passed.end());
        passed.push_back(here);
    }
    for (auto m = line.rbegin(); m != line.rend(); ++m) {
        --currentPly;
        unmakeMove(*m);
    }
}

// The written file, read strictly as the engine's book format: "N\n", then exactly N records.
void checkWrittenBook(
    const std::string& path, const std::vector<PolyglotEntry>& entries, const ImportRun& run) {
    std::ifstream      file(path, std::ios::binary);
    const std::string  bytes((std::istreambuf_iterator<char>(file)), {});
    size_t             at    = 0;
    unsigned long long count = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at < 12)
        count = count * 10 + unsigned(bytes[at++] - '0');
    require(at > 0 && at < bytes.size() && bytes[at++] == '\n');
    require(count >= 1 && count <= run.lines);
    for (unsigned long long record = 0; record < count; ++record) {
        require(at < bytes.size());
        const size_t length = uint8_t(bytes[at++]);
        require(length >= 1 && length <= run.plies && at + 2 * length <= bytes.size());
        std::vector<Move> line;
        for (size_t i = 0; i < length; ++i, at += 2)
            line.push_back(Move(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
        checkLine(line, entries, run);
    }
    require(at == bytes.size());
}

// The engine's game book: both readers agree with the format, and a game drawn from the book
// plays only what the book offers, from every legal move it lists with its weights added up.
void checkGameBook(const uint8_t* data, size_t size, const std::vector<PolyglotEntry>& entries,
    bool refused, const std::string& bin) {
    std::vector<PolyglotEntry> book, fromFile;
    std::string                error;
    const bool                 accepted = decodePolyglotBook(data, size, book, error);
    require(accepted == !refused);
    require(readPolyglotBook(bin, fromFile, error) == accepted);
    require(book.size() == (accepted ? entries.size() : 0) && fromFile.size() == book.size());
    for (size_t i = 0; i < book.size(); ++i)
        require(book[i].key == entries[i].key && book[i].move == entries[i].move
            && book[i].weight == entries[i].weight && fromFile[i].key == entries[i].key
            && fromFile[i].move == entries[i].move && fromFile[i].weight == entries[i].weight);
    if (!accepted) return;

    constexpr int     longestGame = 32;
    uint64_t          draw        = size;
    std::vector<Move> game;
    for (int ply = 0; ply < longestGame; ++ply) {
        const std::vector<BookChoice> choices = polyglotChoices(book);
        const uint64_t                key     = polyglotKey();
        for (Move m : legalMovesHere()) {
            const auto offered = std::find_if(
                choices.begin(), choices.end(), [m](const BookChoice& c) { return c.move == m; });
            const BookShare share = bookShare(entries, key, m);
            require((offered != choices.end()) == share.listed);
            require(offered == choices.end() || offered->weight == share.weight);
        }
        require(std::is_sorted(choices.begin(), choices.end(),
            [](const BookChoice& a, const BookChoice& b) { return a.weight > b.weight; }));
        const uint64_t total = totalWeight(choices);
        if (total == 0) break;
        draw              = draw * 6364136223846793005ull + 1442695040888963407ull;
        const Move m      = drawBookChoice(choices, (draw >> 11) % total);
        const auto chosen = std::find_if(
            choices.begin(), choices.end(), [m](const BookChoice& c) { return c.move == m; });
        require(chosen != choices.end() && chosen->weight > 0);
        saveUndo();
        makeMove(m);
        ++currentPly;
        game.push_back(m);
    }
    for (auto m = game.rbegin(); m != game.rend(); ++m) {
        --currentPly;
        unmakeMove(*m);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    static const std::string stem = "/tmp/quelta-polyglot-fuzz-" + std::to_string(getpid());
    static const std::string bin = stem + ".bin", book = stem + ".book";
    static const bool        ready    = setUpFen(initialPositionText);
    static const uint64_t    startKey = hashKey;
    require(ready);
    {
        std::ofstream file(bin, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!file) return 0;
    }
    const std::vector<PolyglotEntry> entries = readEntries(data, size);
    const bool                       refused = readerMustRefuse(entries, size);

    for (const ImportRun& run : importRuns) {
        std::remove(book.c_str());
        std::remove((book + ".part").c_str());
        std::ostringstream out, err;
        const int          status = bookImportCommand(importArguments(bin, book, run), out, err);

        // The import leaves the initial position on the board, as the engine's loader needs it.
        requireConsistentPosition();
        require(hashKey == startKey && currentPly == plyStack);
        require(!fileExists(book + ".part"));
        require(status == 0 || status == 1);
        require(!refused || status == 1);
        require(fileExists(book) == (status == 0));
        if (status != 0) continue;

        checkWrittenBook(book, entries, run);
        require(hashKey == startKey && currentPly == plyStack);
        require(loadOpeningBook(book.c_str()));
        require(hashKey == startKey && currentPly == plyStack);
        requireConsistentPosition();
    }
    std::remove(book.c_str());
    checkGameBook(data, size, entries, refused, bin);
    requireConsistentPosition();
    require(hashKey == startKey && currentPly == plyStack);
    return 0;
}
