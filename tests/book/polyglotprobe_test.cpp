// Polyglot books played from directly: the moves a position finds in the book (transpositions
// included), the weighted draw, books refused whole, and the game's book of either kind.
#include "book/book.h"
#include "engine/engine.h"
#include "tests/support/polyglotbook.h"
#include "tests/support/support.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "quelta_" + std::to_string(::getpid()) + "_probe_" + name;
}

struct Listed {
    std::string move;
    uint64_t    weight;
    bool        operator==(const Listed&) const = default;
};

std::vector<Listed> listed(const std::vector<BookChoice>& choices) {
    std::vector<Listed> texts;
    for (const BookChoice& c : choices) texts.push_back({ moveText(c.move), c.weight });
    return texts;
}

std::vector<PolyglotEntry> decoded(const std::string& bytes) {
    std::vector<PolyglotEntry> entries;
    std::string                error;
    EXPECT_TRUE(decodePolyglotBook(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), entries, error))
        << error;
    return entries;
}

TEST(PolyglotProbe, ChoicesAreThePositionsLegalMovesHeaviestFirst) {
    const uint64_t                   start = polyglotKeyAfter({});
    const std::vector<PolyglotEntry> book  = decoded(polyglotBytes({
         { start, "d2d4", 1 },
         { start, "e2e5", 9 }, // no legal move: never the book's
         { start, "e2e4", 3 },
         { start, "g1f3", 0 },
         { start, "d2d4", 2 }, // listed twice: the weights add up
         { polyglotKeyAfter({ "e2e4" }), "e7e5", 4 },
    }));
    ASSERT_TRUE(setUp(initialPositionText));
    EXPECT_EQ(listed(polyglotChoices(book)),
        (std::vector<Listed> { { "d2d4", 3 }, { "e2e4", 3 }, { "g1f3", 0 } }));
    ASSERT_TRUE(setUp("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"));
    EXPECT_EQ(listed(polyglotChoices(book)), (std::vector<Listed> { { "e7e5", 4 } }));
    // A position the book does not hold, before and after every key of the book.
    ASSERT_TRUE(setUp("4k3/8/8/8/8/8/8/4K3 w - -"));
    EXPECT_TRUE(polyglotChoices(book).empty());
}

// Plays coordinate moves as game moves from the initial position.
void playGame(std::initializer_list<const char*> moves) {
    ASSERT_TRUE(setUp(initialPositionText));
    for (const char* text : moves) {
        const Move m = textToMove(text);
        ASSERT_TRUE(m && isLegalMove(m)) << text;
        applyGameMove(m);
    }
}

TEST(PolyglotProbe, TranspositionsFindThePosition) {
    // The book knows the position by the line 1. Nf3 d5 2. d4 Nf6.
    const std::vector<PolyglotEntry> book = decoded(
        polyglotBytes({ { polyglotKeyAfter({ "g1f3", "d7d5", "d2d4", "g8f6" }), "c2c4", 7 } }));
    const std::vector<Listed> bookMove = { { "c2c4", 7 } };
    // The game reaches it by 1. d4 Nf6 2. Nf3 d5, and by knights that went out and came back.
    playGame({ "d2d4", "g8f6", "g1f3", "d7d5" });
    EXPECT_EQ(listed(polyglotChoices(book)), bookMove);
    playGame({ "g1f3", "g8f6", "f3g1", "f6g8", "d2d4", "d7d5", "g1f3", "g8f6" });
    EXPECT_EQ(listed(polyglotChoices(book)), bookMove);
    // A set-up of it, with move counters of its own.
    ASSERT_TRUE(setUp("rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 2 3"));
    EXPECT_EQ(listed(polyglotChoices(book)), bookMove);
    // The same pieces with Black to move, or without a castling right, are other positions.
    ASSERT_TRUE(setUp("rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R b KQkq -"));
    EXPECT_TRUE(polyglotChoices(book).empty());
    ASSERT_TRUE(setUp("rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w Qkq -"));
    EXPECT_TRUE(polyglotChoices(book).empty());
}

TEST(PolyglotProbe, EachMoveTakesAShareOfTheDrawAsLargeAsItsWeight) {
    ASSERT_TRUE(setUp(initialPositionText));
    const Move e4 = textToMove("e2e4"), d4 = textToMove("d2d4"), nf3 = textToMove("g1f3");
    const std::vector<BookChoice> choices = { { e4, 3 }, { nf3, 0 }, { d4, 2 } };
    EXPECT_EQ(totalWeight(choices), 5u);
    const Move expected[] = { e4, e4, e4, d4, d4 };
    for (uint64_t draw = 0; draw < 5; ++draw)
        EXPECT_EQ(drawBookChoice(choices, draw), expected[draw]) << "draw " << draw;
    EXPECT_EQ(drawBookChoice(choices, 5), 0) << "past the total weight";
    EXPECT_EQ(drawBookChoice({ { nf3, 0 } }, 0), 0) << "weight 0 only";
    // Weights add up beyond what one entry holds.
    EXPECT_EQ(totalWeight({ { e4, 65535 }, { d4, 65535 } }), 131070u);
}

TEST(PolyglotProbe, DamagedBooksAreRefusedWhole) {
    const std::string good    = polyglotBytes({ { 1, "e2e4", 1 }, { 2, "d2d4", 1 } });
    std::string       swapped = good.substr(16) + good.substr(0, 16);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        { "empty", "", "the book is empty" },
        { "one byte short", good.substr(0, 31), "31 bytes is not a whole number of 16-byte" },
        { "one byte more", good + "x", "33 bytes is not a whole number of 16-byte" },
        { "keys out of order", swapped, "entry 2 is out of key order" },
    };
    for (const Case& c : cases) {
        std::vector<PolyglotEntry> entries = { { 9, 9, 9, 9 } };
        std::string                error;
        EXPECT_FALSE(decodePolyglotBook(
            reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), entries, error))
            << c.name;
        EXPECT_TRUE(entries.empty()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// The game's book: setPosition loads it from the book file, and the turn draws from it.
class GameBook : public ::testing::Test {
protected:
    void SetUp() override { prepareTables(); }
    void TearDown() override {
        setOpeningBookFile(bookFileName);
        setChess960(false, CastlingNotation::kingSteps);
        closeGameBook();
        std::filesystem::remove(path);
    }
    // Sets up the FEN with the book; whether the book loaded.
    bool setUpWithBook(const char* fen) {
        bool failed = true;
        EXPECT_TRUE(setPosition(fen, true, &failed)) << fen;
        return !failed;
    }
    std::string path = tempPath("book.bin");
};

TEST_F(GameBook, PolyglotMovesAreDrawnByWeightAndWeightZeroNever) {
    const uint64_t start = polyglotKeyAfter({});
    writeFile(
        path, polyglotBytes({ { start, "e2e4", 3 }, { start, "g1f3", 0 }, { start, "d2d4", 1 } }));
    ASSERT_TRUE(setOpeningBookFile(path.c_str()));
    ASSERT_TRUE(setUpWithBook(initialPositionText));
    ASSERT_TRUE(gameBookIsPolyglot());
    std::map<std::string, int> drawn;
    constexpr int              draws = 4000;
    for (int i = 0; i < draws; ++i) ++drawn[moveText(drawGameBookMove())];
    // Three quarters expected: 3000, with a standard deviation of 27.
    EXPECT_GT(drawn["e2e4"], 2850);
    EXPECT_LT(drawn["e2e4"], 3150);
    EXPECT_EQ(drawn["e2e4"] + drawn["d2d4"], draws) << "g1f3 has weight 0";
    EXPECT_EQ(moveText(likeliestBookMove()), "e2e4");
    // The table holds no book entry: the Polyglot book is asked, not loaded into it.
    const HashEntry* entry = ttProbe();
    EXPECT_FALSE(entry && isBookEntry(*entry));
}

TEST_F(GameBook, PolyglotBookServesSetUpsAndEveryMoveOfTheGame) {
    writeFile(path,
        polyglotBytes({ { polyglotKeyAfter({ "e2e4" }), "c7c5", 5 },
            { polyglotKeyAfter({ "e2e4", "c7c5" }), "g1f3", 2 },
            { polyglotKeyAfter({ "e2e4", "c7c5", "g1f3" }), "d7d6", 1 } }));
    ASSERT_TRUE(setOpeningBookFile(path.c_str()));
    // A set-up away from the initial position has the book too.
    ASSERT_TRUE(setUpWithBook("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"));
    for (const char* expected : { "c7c5", "g1f3", "d7d6" }) {
        const Move m = drawGameBookMove();
        ASSERT_EQ(moveText(m), expected);
        applyGameMove(m);
    }
    EXPECT_EQ(drawGameBookMove(), 0) << "out of the book";
    EXPECT_TRUE(bookChoices().empty());
}

TEST_F(GameBook, ABookFileChangedBetweenGamesIsReadAgain) {
    const uint64_t start = polyglotKeyAfter({});
    writeFile(path, polyglotBytes({ { start, "e2e4", 1 } }));
    ASSERT_TRUE(setOpeningBookFile(path.c_str()));
    ASSERT_TRUE(setUpWithBook(initialPositionText));
    EXPECT_EQ(moveText(drawGameBookMove()), "e2e4");
    // Another book of the same size under the same name.
    writeFile(path, polyglotBytes({ { start, "c2c4", 1 } }));
    ASSERT_TRUE(setUpWithBook(initialPositionText));
    EXPECT_EQ(moveText(drawGameBookMove()), "c2c4");
    // A damaged file in its place: no book at all, not the last one read.
    writeFile(path, polyglotBytes({ { start, "c2c4", 1 } }) + "x");
    EXPECT_FALSE(setUpWithBook(initialPositionText));
    EXPECT_EQ(drawGameBookMove(), 0);
    EXPECT_FALSE(gameBookIsPolyglot());
}

TEST_F(GameBook, MissingDamagedOrForeignFilesLeaveTheGameWithoutBook) {
    const uint64_t    start = polyglotKeyAfter({});
    const std::string whole = polyglotBytes({ { start, "e2e4", 1 }, { start + 1, "e2e4", 1 } });
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "empty", "" },
        { "cut inside an entry", whole.substr(0, 24) },
        { "keys out of order", whole.substr(16) + whole.substr(0, 16) },
        // The engine's own book format under a Polyglot name.
        { "own book format", "1\n\x01\x34\x12" },
    };
    ASSERT_TRUE(setOpeningBookFile(path.c_str()));
    for (const Case& c : cases) {
        writeFile(path, c.bytes);
        EXPECT_FALSE(setUpWithBook(initialPositionText)) << c.name;
        EXPECT_EQ(drawGameBookMove(), 0) << c.name;
    }
    std::filesystem::remove(path);
    EXPECT_FALSE(setUpWithBook(initialPositionText)) << "missing";
    std::filesystem::create_directory(path);
    EXPECT_FALSE(setUpWithBook(initialPositionText)) << "a folder";
    std::filesystem::remove(path);
    // A named pipe nobody writes to: refused at once, not waited on.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(setUpWithBook(initialPositionText)) << "a named pipe";
    std::filesystem::remove(path);
    // A book and Chess960: no book, and no error either.
    writeFile(path, whole);
    setChess960(true, CastlingNotation::kingTakesRook);
    EXPECT_TRUE(setUpWithBook(initialPositionText));
    EXPECT_EQ(drawGameBookMove(), 0);
}

} // namespace
