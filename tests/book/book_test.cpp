// The book loader against small books built here from text, read back through the table.
#include "book/book.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "tests/support/support.h"
#include "tools/tools.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr char startFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

std::string tempPath(const std::string& name) { return ::testing::TempDir() + "quelta_" + name; }

// Compiles text lines into a book file with the tool; returns its path.
std::string buildBook(const std::string& name, const std::string& text) {
    const std::string source = tempPath(name + ".txt"), book = tempPath(name + ".book");
    std::ofstream(source) << text;
    std::ostringstream out, err;
    EXPECT_EQ(runTool({ "book", "build", source, book }, out, err), 0) << err.str();
    EXPECT_TRUE(setUp(startFen)); // the tool leaves its last line on the board
    return book;
}

void writeRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string record(std::initializer_list<Move> moves) {
    std::string bytes(1, char(moves.size()));
    for (Move m : moves) bytes += char(m & 0xFF), bytes += char(m >> 8);
    return bytes;
}

// The book move stored for the position reached by the coordinate moves, or 0.
Move bookMoveAfter(std::initializer_list<const char*> moves) {
    std::vector<Move> played;
    for (const char* text : moves) {
        const Move m = coordinateTextToMove(text, board, castleRights, epSquare);
        saveUndo();
        makeMove(m);
        ++currentPly;
        played.push_back(m);
    }
    const HashEntry* entry = ttProbe();
    const Move       found = entry && isBookEntry(*entry) ? entryMove(*entry) : 0;
    for (auto m = played.rbegin(); m != played.rend(); ++m) {
        --currentPly;
        unmakeMove(*m);
    }
    return found;
}

const Move e2e4 = makeMoveCode(52, 36, quietKind), e7e5 = makeMoveCode(12, 28, quietKind);

class BookTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(setUp(startFen)); }
};

TEST_F(BookTest, OneRecordLoadsAsTheDrawnOne) {
    const std::string book = buildBook("one", "1. e4 e5 2. Nf3 Nc6\n");
    ASSERT_TRUE(loadOpeningBook(book.c_str()));
    EXPECT_EQ(moveText(bookMoveAfter({})), "e2e4");
    EXPECT_EQ(moveText(bookMoveAfter({ "e2e4" })), "e7e5");
    EXPECT_EQ(moveText(bookMoveAfter({ "e2e4", "e7e5" })), "g1f3");
    EXPECT_EQ(moveText(bookMoveAfter({ "e2e4", "e7e5", "g1f3" })), "b8c6");
    EXPECT_EQ(bookMoveAfter({ "e2e4", "e7e5", "g1f3", "b8c6" }), 0); // the line ends there
    const HashEntry* entry = ttProbe();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entryAge(*entry), 0);
    EXPECT_EQ(entry,
        &transpositionTable[(uint32_t(hashKey) & 0xFFFFF) + (uint32_t(sideToMove) << 20)][0]);
}

TEST_F(BookTest, SharedPositionKeepsALineOfTheFile) {
    // Both records start 1. e4; Black's reply comes from whichever was stored last: the drawn
    // record, or else the later record. Either way it is one of the two.
    const std::string book = buildBook("two", "e4 e5 Nf3\ne4 c5 Nf3\n");
    ASSERT_TRUE(loadOpeningBook(book.c_str()));
    const std::string reply = moveText(bookMoveAfter({ "e2e4" }));
    EXPECT_TRUE(reply == "e7e5" || reply == "c7c5") << reply;
    EXPECT_EQ(moveText(bookMoveAfter({ "e2e4", "e7e5" })), "g1f3");
    EXPECT_EQ(moveText(bookMoveAfter({ "e2e4", "c7c5" })), "g1f3");
}

TEST_F(BookTest, IllegalRecordFailsButEarlierLinesStay) {
    const std::string path = tempPath("illegal.book");
    // The second record's Black move e2e4 is White's move: not generated for Black.
    writeRaw(path, "3\n" + record({ e2e4, e7e5 }) + record({ e2e4, e2e4 }) + record({ e2e4 }));
    const PositionState before = PositionState::capture();
    EXPECT_FALSE(loadOpeningBook(path.c_str()));
    EXPECT_TRUE(PositionState::capture() == before);
    // Whether the first record was read before the failure depends on the draw; when it was, its
    // entries stay. The position itself is never left changed.
    EXPECT_STREQ(positionInconsistency(), "");
}

TEST_F(BookTest, MalformedFilesFailCleanly) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Move pinned
        = makeMoveCode(60, 61, quietKind); // e1f1 needs f1 empty: never generated here
    const std::vector<Case> cases = {
        { "header not a number", "abc\n" + record({ e2e4 }) },
        { "header zero", "0\n" + record({ e2e4 }) },
        { "fewer records than the header", "3\n" + record({ e2e4 }) + record({ e2e4, e7e5 }) },
        { "more records than the header", "1\n" + record({ e2e4 }) + record({ e2e4, e7e5 }) },
        { "length runs past the end",
            "1\n" + std::string(1, char(5)) + record({ e2e4 }).substr(1) },
        { "record longer than 64 moves",
            "1\n" + std::string(1, char(65)) + std::string(130, '\0') },
        { "empty record", "1\n" + std::string(1, char(0)) },
        { "marker code", "1\n" + record({ matedMarker }) },
        { "wrong kind bits", "1\n" + record({ Move(e2e4 | (captureKind << 12)) }) },
        { "move not generated", "1\n" + record({ pinned }) },
        { "empty file", "" },
    };
    for (const Case& c : cases) {
        const std::string path = tempPath("bad.book");
        writeRaw(path, c.bytes);
        ASSERT_TRUE(setUp(startFen));
        const PositionState before = PositionState::capture();
        EXPECT_FALSE(loadOpeningBook(path.c_str())) << c.name;
        EXPECT_TRUE(PositionState::capture() == before) << c.name;
    }
}

TEST_F(BookTest, LegalityIsTestedNotJustGeneration) {
    // After 1. e4 d5 2. Bb5+ the pawn step d5-d4 is generated (Black is not asked for evasions
    // here) but leaves the king in check.
    const Move f1b5 = makeMoveCode(61, 25, quietKind), d7d5 = makeMoveCode(11, 27, quietKind);
    const Move d5d4        = makeMoveCode(27, 35, quietKind);
    const std::string path = tempPath("check.book");
    writeRaw(path, "1\n" + record({ e2e4, d7d5, f1b5, d5d4 }));
    EXPECT_FALSE(loadOpeningBook(path.c_str()));
    EXPECT_STREQ(positionInconsistency(), "");
}

TEST_F(BookTest, OnlyTheInitialPositionLoadsTheBook) {
    const std::string book = buildBook("start", "e4 e5\n");
    ASSERT_TRUE(setUp("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"));
    EXPECT_FALSE(loadOpeningBook(book.c_str()));
    EXPECT_FALSE(loadOpeningBook(tempPath("missing.book").c_str()));
}

TEST(BookTool, ReportsUnreadableLinesWithTheirNumbers) {
    prepareTables();
    const std::string source = tempPath("errors.txt"), book = tempPath("errors.book");
    std::ofstream(source) << "# comment\n1. e4 e5\n1. e4 e4\n\n1. Nf3 Nbd7\n";
    std::ostringstream out, err;
    EXPECT_NE(runTool({ "book", "build", source, book }, out, err), 0);
    EXPECT_NE(err.str().find(":3:"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(":5:"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find(":2:"), std::string::npos) << err.str();
}

TEST(BookTool, ResolvesWhatTheEngineReaderCannot) {
    prepareTables();
    // Nbd2 and Nge7 need their file; in the second line the c3 knight is pinned, so Ne2 names the
    // g1 knight alone, which a reader that ignores pins finds ambiguous.
    const std::string  book = buildBook("san",
         "1. d4 e5 2. dxe5 Nc6 3. Nf3 Bb4+ 4. Nbd2 Nge7 5. a3 Bxd2+ 6. Bxd2\n"
          "1. d4 e6 2. c4 Bb4+ 3. Nc3 Nf6 4. e3 O-O 5. Ne2\n");
    std::ostringstream out, err;
    EXPECT_EQ(runTool({ "book", "dump", book }, out, err), 0) << out.str();
    EXPECT_NE(out.str().find("b1d2 g8e7"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("e8g8 g1e2\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("2 records, 0 problems"), std::string::npos) << out.str();
}

TEST(BookTool, TooLongLineIsRejected) {
    prepareTables();
    std::string line;
    for (int i = 0; i < 17; ++i) line += "Nf3 Nf6 Ng1 Ng8 ";
    const std::string source = tempPath("long.txt"), book = tempPath("long.book");
    std::ofstream(source) << line << "\n";
    std::ostringstream out, err;
    EXPECT_NE(runTool({ "book", "build", source, book }, out, err), 0);
    EXPECT_NE(err.str().find("longer than 64"), std::string::npos) << err.str();
}

TEST(BookTool, PgnGamesAreCutToThePlies) {
    prepareTables();
    const std::string source = tempPath("games.pgn"), book = tempPath("games.book");
    std::ofstream(source)
        << "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 {best} e5 2. Nf3 (2. f4) Nc6 3. Bb5 a6 1-0\n\n"
           "[Event \"y\"]\n\n1. d4 d5 2. c4 *\n";
    std::ostringstream out, err;
    ASSERT_EQ(runTool({ "book", "build", source, book, "--plies", "3" }, out, err), 0) << err.str();
    std::ostringstream dump, dumpErr;
    runTool({ "book", "dump", book }, dump, dumpErr);
    EXPECT_NE(dump.str().find("record 1: e2e4 e7e5 g1f3\n"), std::string::npos) << dump.str();
    EXPECT_NE(dump.str().find("record 2: d2d4 d7d5 c2c4\n"), std::string::npos) << dump.str();
}

} // namespace
