// Draws by rule: drawn material, the fifty-move rule and repetition over the game history, and
// the repetition test of a move that is not made.
#include "frontend/frontend.h"
#include "search/search.h"
#include "tests/support/support.h"

namespace {

// Plays coordinate text as a game move; it must be a legal move of the position.
testing::AssertionResult play(const char* text) {
    const Move m = textToMove(text);
    if (m == 0 || !isLegalMove(m)) return testing::AssertionFailure() << text << " is not legal";
    applyGameMove(m);
    return testing::AssertionSuccess();
}

testing::AssertionResult playAll(std::initializer_list<const char*> moves) {
    for (const char* text : moves)
        if (auto r = play(text); !r) return r;
    return testing::AssertionSuccess();
}

TEST(DrawTest, RecognisesMaterialThatCannotMate) {
    struct Case {
        const char* fen;
        bool        drawn;
    };
    // clang-format off
    const Case cases[] = {
        {"8/8/4k3/8/8/4K3/8/8 w - -",    true},  // bare kings
        {"8/8/4k3/8/8/3NK3/8/8 w - -",   true},  // king and knight
        {"8/8/4k3/8/8/3BK3/8/8 b - -",   true},  // king and bishop
        {"8/8/4k3/3b4/8/4K3/8/8 w - -",  true},  // black's lone bishop
        {"8/8/4k3/8/8/2NNK3/8/8 w - -",  false}, // two knights are six units
        {"8/8/4k3/3n4/8/3NK3/8/8 w - -", false}, // a minor piece each
        {"8/8/4k3/8/8/3RK3/8/8 w - -",   false},
        {"8/8/4k3/8/8/3PK3/8/8 w - -",   false}, // a pawn is one unit but can promote
        {"8/8/4k3/3p4/8/4K3/8/8 w - -",  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        EXPECT_EQ(drawTest(1), c.drawn) << c.fen;
        EXPECT_EQ(drawTest(2), c.drawn) << c.fen;
    }
}

TEST(DrawTest, FiftyMoveRuleStartsAtOneHundredPlies) {
    // The set-up ignores the FEN's move counters: the count starts at zero.
    ASSERT_TRUE(setUp("4k3/8/8/8/8/8/8/R3K1N1 w - - 98 70"));
    EXPECT_EQ(historyTop->reversibleCount, 0);
    EXPECT_FALSE(drawTest(2));

    historyTop->reversibleCount = 98;
    ASSERT_TRUE(play("g1f3"));
    EXPECT_EQ(historyTop->reversibleCount, 99);
    EXPECT_FALSE(drawTest(1));
    EXPECT_FALSE(drawTest(2));
    ASSERT_TRUE(play("e8d8"));
    EXPECT_EQ(historyTop->reversibleCount, 100);
    EXPECT_TRUE(drawTest(2));
    EXPECT_TRUE(drawTest(1));
}

TEST(DrawTest, OnlyIrreversibleMovesRestartTheCount) {
    struct Case {
        const char* fen;
        const char* move;
        int         countAfter; // from 60 before the move
    };
    // clang-format off
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4P3/R3K1N1 w - -",    "g1f3",  61},
        {"4k3/8/8/8/8/8/4P3/R3K1N1 w - -",    "e1d1",  61},
        {"4k3/8/8/8/8/8/4P3/R3K1N1 w - -",    "a1a7",  61},
        {"4k3/8/8/8/8/8/4P3/R3K1N1 w - -",    "e2e3",  0},  // pawn step
        {"4k3/8/8/8/8/8/4P3/R3K1N1 w - -",    "e2e4",  0},  // double step
        {"4k3/8/8/8/8/7n/4P3/R3K1N1 w - -",   "g1h3",  0},  // capture
        {"4k3/8/8/3Pp3/8/8/8/R3K3 w - e6",    "d5e6",  0},  // en passant
        {"4k3/8/8/8/8/8/4P3/R3K2R w K -",     "e1g1",  0},  // castling
        {"4k3/1P6/8/8/8/8/8/R3K3 w - -",      "b7b8q", 0},  // promotion
        {"4k3/1P6/8/8/8/8/8/R3K3 w - -",      "b7b8n", 0},  // under-promotion
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        historyTop->reversibleCount = 60;
        ASSERT_TRUE(play(c.move)) << c.fen;
        EXPECT_EQ(historyTop->reversibleCount, c.countAfter) << c.fen << " " << c.move;
    }
}

TEST(DrawTest, LongSeriesOfPawnStepsNeverReachesTheFiftyMoveRule) {
    ASSERT_TRUE(setUp("7k/8/8/8/8/8/PPPPPPPP/K7 w - -"));
    historyTop->reversibleCount = 90;
    const char* whiteSteps[]    = { "a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3",
           "a3a4", "b3b4", "c3c4", "d3d4" };
    const char* blackKing[]     = { "h8g8", "g8h8" };
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(play(whiteSteps[i]));
        EXPECT_EQ(historyTop->reversibleCount, 0) << whiteSteps[i];
        ASSERT_TRUE(play(blackKing[i % 2]));
        EXPECT_EQ(historyTop->reversibleCount, 1);
        EXPECT_FALSE(drawTest(2)) << "after " << 2 * (i + 1) << " plies";
        EXPECT_FALSE(drawTest(1)) << "after " << 2 * (i + 1) << " plies";
    }
}

TEST(DrawTest, KnightOutAndBackRepeatsAfterFourPlies) {
    ASSERT_TRUE(setUp("4k3/4p3/8/8/8/8/4P3/4K1N1 w - -"));
    ASSERT_TRUE(playAll({ "g1f3", "e8d8", "f3g1" }));
    EXPECT_FALSE(drawTest(1)); // three plies: nothing repeated yet
    ASSERT_TRUE(play("d8e8"));
    EXPECT_EQ(historyTop->reversibleCount, 4);
    EXPECT_TRUE(drawTest(1));
    EXPECT_FALSE(drawTest(2));

    ASSERT_TRUE(playAll({ "g1f3", "e8d8", "f3g1" }));
    EXPECT_FALSE(drawTest(2));
    ASSERT_TRUE(play("d8e8"));
    EXPECT_TRUE(drawTest(1));
    EXPECT_TRUE(drawTest(2));
}

TEST(DrawTest, KnightCycleThatIsNotARepetitionIsNoDraw) {
    // Out by one route and back by another, while the other king walks away: the same pieces
    // return, but the black king stands elsewhere.
    ASSERT_TRUE(setUp("4k3/4p3/8/8/8/8/4P3/4K1N1 w - -"));
    ASSERT_TRUE(playAll({ "g1f3", "e8d8", "f3g1", "d8c8" }));
    EXPECT_FALSE(drawTest(1));
}

// Hand-written histories: the key of the current position at chosen distances behind it.
struct HistoryCase {
    int         topCount;  // reversibleCount of the current position
    int         sameAt[3]; // plies back where the same key sits (0 = unused)
    int         count;     // occurrences needed
    bool        drawn;
    const char* why;
};

TEST(DrawTest, WalksBackOverSameSideRecordsWithinTheReversibleStretch) {
    // clang-format off
    const HistoryCase cases[] = {
        {3, {2, 0, 0}, 1, false, "three reversible plies are too few to look"},
        {4, {2, 0, 0}, 1, true,  "four plies allow the look two back"},
        {4, {4, 0, 0}, 1, true,  "four back is the last record of the stretch"},
        {4, {6, 0, 0}, 1, false, "six back lies before the stretch"},
        {8, {1, 3, 5}, 1, false, "the other side to move is never compared"},
        {8, {4, 0, 0}, 2, false, "one earlier occurrence is not two"},
        {8, {4, 8, 0}, 2, true,  "two earlier occurrences"},
        {8, {2, 6, 0}, 2, true,  "two earlier occurrences"},
    };
    // clang-format on
    for (const HistoryCase& c : cases) {
        ASSERT_TRUE(setUp("4k3/4p3/8/8/8/8/4P3/4K1N1 w - -"));
        const uint64_t key  = hashKey;
        const int      last = 12;
        for (int i = 0; i <= last; ++i) {
            // Counts grow by one a ply, ending at topCount; before the stretch they restart.
            const int count = c.topCount - (last - i);
            gameHistory[i]  = HistoryRecord { key ^ (0x9E3779B97F4A7C15ull * uint64_t(i + 1)),
                uint16_t(count < 0 ? 0 : count) };
        }
        for (int back : c.sameAt)
            if (back) gameHistory[last - back].key = key;
        gameHistory[last].key = key;
        historyTop            = gameHistory + last;
        EXPECT_EQ(drawTest(c.count), c.drawn) << c.why;
    }
    ASSERT_TRUE(setUp("4k3/4p3/8/8/8/8/4P3/4K1N1 w - -"));
}

TEST(MoveRepeats, PredictsTheRepetitionWithoutMakingTheMove) {
    ASSERT_TRUE(setUp("4k3/4p3/8/8/8/8/4P3/4K1N1 w - -"));
    ASSERT_TRUE(playAll({ "g1f3", "e8d8", "f3g1" }));
    const PositionState before = PositionState::capture();
    const Move          back   = textToMove("d8e8");
    const Move          aside  = textToMove("d8c8");
    ASSERT_NE(back, 0);
    ASSERT_NE(aside, 0);
    EXPECT_TRUE(moveRepeats(back, 1));
    EXPECT_FALSE(moveRepeats(back, 2));
    EXPECT_FALSE(moveRepeats(aside, 1));
    EXPECT_TRUE(PositionState::capture() == before);
    EXPECT_STREQ(positionInconsistency(), "");
}

TEST(MoveRepeats, OnlyQuietMovesAreLookedAt) {
    // Past the fifty-move limit every quiet non-pawn move would draw; the other kinds never do.
    ASSERT_TRUE(setUp("r3k3/1P6/8/8/8/8/4P3/R3K2R w K -"));
    historyTop->reversibleCount = 150;
    struct Case {
        const char* move;
        bool        repeats;
    };
    // clang-format off
    const Case cases[] = {
        {"h1h5",  true},  // quiet rook move
        {"e1d1",  true},  // quiet king move
        {"a1a8",  false}, // capture
        {"e1g1",  false}, // castling
        {"b7b8q", false}, // promotion
        {"b7a8q", false}, // promotion with capture
        {"e2e3",  false}, // a pawn step restarts the count
    };
    // clang-format on
    for (const Case& c : cases) {
        const Move m = textToMove(c.move);
        ASSERT_TRUE(m != 0 && isLegalMove(m)) << c.move;
        EXPECT_EQ(moveRepeats(m, 2), c.repeats) << c.move;
        EXPECT_EQ(historyTop, gameHistory);
    }
}

} // namespace
