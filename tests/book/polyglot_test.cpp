// Polyglot books: the key against the format's published test positions, the move code, and book
// import on small books written here, down to the lines the engine's book must hold.
#include "book/book.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "tests/support/polyglotbook.h"
#include "tests/support/support.h"
#include "tools/tools.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr char startFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Named by process: the tests run in parallel, and so may other checkouts' tests on one machine.
std::string tempPrefix() { return "quelta_" + std::to_string(::getpid()) + "_polyglot_"; }
std::string tempPath(const std::string& name) { return ::testing::TempDir() + tempPrefix() + name; }

// Plays coordinate moves from the current position, appending each to `made`; false at the first
// that is not legal.
bool play(std::initializer_list<const char*> moves, std::vector<Move>& made) {
    for (const char* text : moves) {
        const std::vector<Move> legal = legalMoveList();
        const auto              found = std::find_if(
                         legal.begin(), legal.end(), [text](Move m) { return moveText(m) == text; });
        if (found == legal.end()) return false;
        saveUndo();
        makeMove(*found);
        ++currentPly;
        made.push_back(*found);
    }
    return true;
}

bool play(std::initializer_list<const char*> moves) {
    std::vector<Move> made;
    return play(moves, made);
}

void takeBack(const std::vector<Move>& made) {
    for (auto m = made.rbegin(); m != made.rend(); ++m) {
        --currentPly;
        unmakeMove(*m);
    }
}

struct ImportResult {
    int                      status;
    std::string              out, err;
    std::vector<std::string> lines; // the written book's records, as book dump prints them
};

ImportResult import(
    const std::string& bin, const std::string& book, const Arguments& options = {}) {
    Arguments args = { "book", "import", bin, book };
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    ImportResult       result { runTool(args, out, err), out.str(), err.str(), {} };
    if (result.status != 0) return result;
    std::ostringstream dump, dumpErr;
    EXPECT_EQ(runTool({ "book", "dump", book }, dump, dumpErr), 0) << dump.str();
    std::istringstream records(dump.str());
    for (std::string line; std::getline(records, line);)
        if (line.rfind("record ", 0) == 0) result.lines.push_back(line.substr(line.find(':') + 2));
    return result;
}

// The book move the engine stores for the position after coordinate moves, or 0. The position is
// restored: a set-up would clear the table, and the book with it.
Move bookMoveAfter(std::initializer_list<const char*> moves) {
    std::vector<Move> made;
    Move              found = 0;
    if (play(moves, made)) {
        const HashEntry* entry = ttProbe();
        found                  = entry && isBookEntry(*entry) ? entryMove(*entry) : 0;
    }
    takeBack(made);
    return found;
}

TEST(PolyglotKey, PublishedTestPositions) {
    struct Case {
        std::initializer_list<const char*> moves;
        const char*                        fen;
        uint64_t                           key;
    };
    const Case cases[] = {
        { {}, startFen, 0x463b96181691fc9cull },
        { { "e2e4" }, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
            0x823c9b50fd114196ull },
        { { "e2e4", "d7d5" }, "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6",
            0x0756b94461c50fb0ull },
        { { "e2e4", "d7d5", "e4e5" }, "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq -",
            0x662fafb965db29d4ull },
        // The first en passant square that a pawn of the side to move stands beside.
        { { "e2e4", "d7d5", "e4e5", "f7f5" },
            "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", 0x22a48b5a8e47ff78ull },
        { { "e2e4", "d7d5", "e4e5", "f7f5", "e1e2" },
            "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq -", 0x652a607ca3f242c1ull },
        { { "e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7" },
            "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - -", 0x00fdd303c946bdd9ull },
        { { "a2a4", "b7b5", "h2h4", "b5b4", "c2c4" },
            "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3", 0x3c8123ea7b067637ull },
        // After an en passant capture and a rook move that gives up one right.
        { { "a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3" },
            "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq -", 0x5c3f9b829b279560ull },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(polyglotKeyAfter(c.moves), c.key) << c.fen << " (by moves)";
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        EXPECT_EQ(polyglotKey(), c.key) << c.fen << " (by set-up)";
    }
}

TEST(PolyglotKey, CastledKingHasNoRights) {
    // The engine keeps the rights bits after castling and voids them with a has-castled bit; the
    // key must count the rights as gone, as the same position set up from its FEN does.
    ASSERT_TRUE(setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    ASSERT_TRUE(play({ "e1g1" }));
    const uint64_t castled = polyglotKey();
    ASSERT_TRUE(setUp("r3k2r/8/8/8/8/8/8/R4RK1 b kq -"));
    EXPECT_EQ(castled, polyglotKey());
}

TEST(PolyglotMove, NamesTheEnginesMove) {
    struct Case {
        const char* fen;
        const char* polyglot;
        const char* engine; // "" when the Polyglot move names no legal move
    };
    const Case cases[] = {
        { startFen, "e2e4", "e2e4" },
        { startFen, "g1f3", "g1f3" },
        { startFen, "e2e5", "" },
        { startFen, "a1a1", "" }, // the empty move
        // Castling is the king taking its own rook.
        { "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1h1", "e1g1" },
        { "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1a1", "e1c1" },
        { "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8h8", "e8g8" },
        { "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8a8", "e8c8" },
        { "r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "e1h1", "" },
        // Some books write it the usual way; the king's two steps are read as castling too.
        { "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "e1g1" },
        { "r3k2r/8/8/8/8/8/8/R4K1R w kq -", "f1h1", "" },
        // Promotions name their piece; a capture promotes the same way.
        { "1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7a8q", "a7a8q" },
        { "1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7a8r", "a7a8r" },
        { "1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8n", "a7b8n" },
        { "1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8b", "a7b8b" },
        { "1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7a8", "" },
        { "4k3/8/8/8/8/8/p7/4K3 b - -", "a2a1n", "a2a1n" },
        { "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "e5d6" },
        // Generated, but it leaves the king in check.
        { "4k3/4r3/8/8/8/8/4N3/4K3 w - -", "e2c3", "" },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        const Move m = polyglotMoveToMove(polyglotMoveCode(c.polyglot), legalMoveList());
        EXPECT_EQ(m ? moveText(m) : "", c.engine) << c.fen << " " << c.polyglot;
        // The text cannot tell a castling from a king's step; the kind bits can.
        const std::string king = c.engine;
        if (m && (king == "e1g1" || king == "e1c1" || king == "e8g8" || king == "e8c8")) {
            EXPECT_TRUE(isCastling(moveKind(m))) << c.fen << " " << c.polyglot;
        }
    }
}

// Removes the files its test wrote.
class BookImport : public ::testing::Test {
protected:
    void TearDown() override {
        std::vector<std::filesystem::path> written;
        for (const auto& entry : std::filesystem::directory_iterator(::testing::TempDir()))
            if (entry.path().filename().string().rfind(tempPrefix(), 0) == 0)
                written.push_back(entry.path());
        for (const auto& path : written) std::filesystem::remove_all(path);
    }
};

// A small book: two first moves, a light third one, a move that is not legal, a line that
// castles, and a move of weight 0.
std::vector<TestBookEntry> smallBook() {
    const std::initializer_list<const char*> italian
        = { "e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5" };
    return {
        { polyglotKeyAfter({}), "e2e4", 100 },
        { polyglotKeyAfter({}), "d2d4", 50 },
        { polyglotKeyAfter({}), "a2a3", 5 },  // under a tenth of e2e4
        { polyglotKeyAfter({}), "e2e5", 80 }, // not a legal move
        { polyglotKeyAfter({ "e2e4" }), "e7e5", 10 },
        { polyglotKeyAfter({ "e2e4" }), "c7c5", 6 },
        { polyglotKeyAfter({ "e2e4", "e7e5" }), "g1f3", 7 },
        { polyglotKeyAfter({ "e2e4", "e7e5", "g1f3" }), "b8c6", 3 },
        { polyglotKeyAfter({ "e2e4", "e7e5", "g1f3", "b8c6" }), "f1c4", 1 },
        { polyglotKeyAfter({ "e2e4", "e7e5", "g1f3", "b8c6", "f1c4" }), "f8c5", 1 },
        { polyglotKeyAfter(italian), "e1h1", 1 },
        { polyglotKeyAfter({ "d2d4" }), "d7d5", 1 },
        { polyglotKeyAfter({ "d2d4" }), "g8f6", 0 },
    };
}

TEST_F(BookImport, SmallBookGivesItsLines) {
    const std::string bin = tempPath("small.bin"), book = tempPath("small.book");
    writeFile(bin, polyglotBytes(smallBook()));
    struct Case {
        Arguments                options;
        std::vector<std::string> lines;
        const char*              summary;
    };
    const Case cases[] = {
        // Lightest first, so that the last line through a position plays its heaviest move.
        { {}, { "d2d4 d7d5", "e2e4 c7c5", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1" },
            "3 lines, 8 positions" },
        { { "--plies", "4" }, { "d2d4 d7d5", "e2e4 c7c5", "e2e4 e7e5 g1f3 b8c6" },
            "3 lines, 5 positions" },
        // Room for one more line at the first position; then each line takes its heaviest move.
        { { "--lines", "2" }, { "d2d4 d7d5", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1" },
            "2 lines, 8 positions" },
        { { "--lines", "1" }, { "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1" }, "1 line, 7 positions" },
        { { "--min-weight", "60" }, { "e2e4" }, "1 line, 1 position" },
        { { "--min-weight", "0", "--share", "0" },
            { "a2a3", "d2d4 g8f6", "d2d4 d7d5", "e2e4 c7c5", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1" },
            "5 lines, 8 positions" },
        { { "--share", "70" }, { "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1" }, "1 line, 7 positions" },
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& o : c.options) name += o + " ";
        const ImportResult r = import(bin, book, c.options);
        ASSERT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.lines, c.lines) << name;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << name << r.out;
        EXPECT_NE(
            r.out.find("book moves not legal in their position, skipped: 1"), std::string::npos)
            << name << r.out;
        // The header's count is the file's own: the dump above found no problem.
        EXPECT_EQ(
            readFile(book).substr(0, readFile(book).find('\n')), std::to_string(c.lines.size()))
            << name;
    }
}

TEST_F(BookImport, EngineLoadsTheImportedBook) {
    const std::string bin = tempPath("load.bin"), book = tempPath("load.book");
    writeFile(bin, polyglotBytes(smallBook()));
    ASSERT_EQ(import(bin, book).status, 0);
    ASSERT_TRUE(setUp(startFen));
    ASSERT_TRUE(loadOpeningBook(book.c_str()));
    // Off the drawn line each position keeps its heaviest move; the first move is the drawn
    // line's.
    const std::string first = moveText(bookMoveAfter({}));
    EXPECT_TRUE(first == "e2e4" || first == "d2d4") << first;
    EXPECT_EQ(moveText(bookMoveAfter({ "e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5" })), "e1g1");
    EXPECT_TRUE(
        isCastling(moveKind(bookMoveAfter({ "e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5" }))));
    EXPECT_EQ(moveText(bookMoveAfter({ "d2d4" })), "d7d5");
}

TEST_F(BookImport, TranspositionsAndRepetitionsEndALine) {
    // 1. Nf3 Nf6 2. Nc3 and 1. Nc3 Nf6 2. Nf3 reach one position; 1. Nf3 Nf6 2. Ng1 Ng8 returns
    // to the initial position.
    const std::string bin = tempPath("knights.bin"), book = tempPath("knights.book");
    writeFile(bin,
        polyglotBytes({
            { polyglotKeyAfter({}), "g1f3", 2 },
            { polyglotKeyAfter({}), "b1c3", 1 },
            { polyglotKeyAfter({ "g1f3" }), "g8f6", 1 },
            { polyglotKeyAfter({ "g1f3", "g8f6" }), "b1c3", 3 },
            { polyglotKeyAfter({ "g1f3", "g8f6" }), "f3g1", 2 },
            { polyglotKeyAfter({ "g1f3", "g8f6", "f3g1" }), "f6g8", 1 },
            { polyglotKeyAfter({ "b1c3" }), "g8f6", 1 },
            { polyglotKeyAfter({ "b1c3", "g8f6" }), "g1f3", 1 },
            { polyglotKeyAfter({ "g1f3", "g8f6", "b1c3" }), "d7d5", 1 },
        }));
    const ImportResult r = import(bin, book);
    ASSERT_EQ(r.status, 0) << r.err;
    // The more played order opens the shared position; the other ends on arriving there.
    const std::vector<std::string> expected
        = { "b1c3 g8f6 g1f3", "g1f3 g8f6 f3g1", "g1f3 g8f6 b1c3 d7d5" };
    EXPECT_EQ(r.lines, expected);
    EXPECT_NE(r.out.find("3 lines, 6 positions"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("skipped"), std::string::npos) << r.out;
    ASSERT_TRUE(setUp(startFen));
    ASSERT_TRUE(loadOpeningBook(book.c_str()));
    EXPECT_EQ(moveText(bookMoveAfter({ "b1c3", "g8f6", "g1f3" })), "d7d5");
    EXPECT_EQ(bookMoveAfter({ "g1f3", "g8f6", "f3g1" }), 0);
}

TEST_F(BookImport, BadInputWritesNothing) {
    const std::string good    = polyglotBytes({ { polyglotKeyAfter({}), "e2e4", 1 } });
    const std::string entries = polyglotBytes({
        { polyglotKeyAfter({}), "e2e4", 1 },
        { polyglotKeyAfter({ "e2e4" }), "e7e5", 1 },
    });
    // The same two entries, the higher key first.
    const std::string swapped = entries.substr(16) + entries.substr(0, 16);
    struct Case {
        const char* name;
        std::string bytes; // written to the input file unless it is a missing file or folder
        Arguments   options;
        const char* message;
        int         status;
    };
    const std::vector<Case> cases = {
        { "missing file", "", {}, "cannot open", 1 },
        { "folder", "", {}, "cannot read", 1 },
        { "empty file", "", {}, "is empty", 1 },
        { "size not a multiple of 16", good + "x", {}, "17 bytes is not a whole number", 1 },
        { "keys out of order", swapped, {}, "entry 2 is out of key order", 1 },
        { "no initial position", polyglotBytes({ { polyglotKeyAfter({ "e2e4" }), "e7e5", 1 } }), {},
            "no book move for the initial position", 1 },
        { "only an illegal move", polyglotBytes({ { polyglotKeyAfter({}), "e2e5", 9 } }), {},
            "no book move for the initial position", 1 },
        { "only weight 0", polyglotBytes({ { polyglotKeyAfter({}), "e2e4", 0 } }), {},
            "no book move for the initial position", 1 },
        { "plies 0", good, { "--plies", "0" }, "--plies needs a number from 1 to 64", 2 },
        { "plies 65", good, { "--plies", "65" }, "--plies needs a number from 1 to 64", 2 },
        { "lines not a number", good, { "--lines", "many" }, "--lines needs a number", 2 },
        { "option without value", good, { "--min-weight" }, "--min-weight needs a number", 2 },
        { "unknown option", good, { "--depth", "3" }, "unknown option '--depth'", 2 },
    };
    const std::string bin = tempPath("bad.bin"), book = tempPath("bad.book");
    for (const Case& c : cases) {
        std::filesystem::remove_all(bin);
        const std::string name = c.name;
        if (name == "folder")
            std::filesystem::create_directory(bin);
        else if (name != "missing file")
            writeFile(bin, c.bytes);
        writeFile(book, "earlier book\n");
        const ImportResult r = import(bin, book, c.options);
        EXPECT_EQ(r.status, c.status) << name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << name << ": " << r.err;
        EXPECT_EQ(readFile(book), "earlier book\n") << name;
        EXPECT_FALSE(std::filesystem::exists(book + ".part")) << name;
    }
    std::filesystem::remove_all(bin);

    // The skipped move is counted even when nothing is left to write.
    writeFile(bin, polyglotBytes({ { polyglotKeyAfter({}), "e2e5", 9 } }));
    EXPECT_NE(import(bin, book).out.find("skipped: 1"), std::string::npos);
}

TEST_F(BookImport, UnwritableOutputLeavesNoPart) {
    const std::string bin = tempPath("out.bin");
    writeFile(bin, polyglotBytes({ { polyglotKeyAfter({}), "e2e4", 1 } }));
    const std::string  book = tempPath("no-such-folder/out.book");
    const ImportResult r    = import(bin, book);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(book));
    EXPECT_FALSE(std::filesystem::exists(book + ".part"));
}

} // namespace
