// Playing levels: what each level searches, and how it chooses among its lines.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(LevelPlay, StrengthGrowsWithTheElo) {
    // Every step up searches at least as deep and as many nodes, with no more lines to choose
    // from and no larger error; across the whole range each of them really changes.
    LevelPlay previous = levelPlay(weakestLevelElo);
    for (int elo = weakestLevelElo + 50; elo <= strongestLevelElo; elo += 50) {
        const LevelPlay play = levelPlay(elo);
        EXPECT_GE(play.depth, previous.depth) << elo;
        EXPECT_GE(play.nodes, previous.nodes) << elo;
        EXPECT_LE(play.lines, previous.lines) << elo;
        EXPECT_LE(play.errorCp, previous.errorCp) << elo;
        EXPECT_GE(play.depth, 2) << elo; // the first iteration the search runs
        EXPECT_GE(play.lines, 1) << elo;
        previous = play;
    }
    const LevelPlay weakest = levelPlay(weakestLevelElo), strongest = levelPlay(strongestLevelElo);
    EXPECT_LT(weakest.depth, strongest.depth);
    EXPECT_LT(weakest.nodes, strongest.nodes);
    EXPECT_GT(weakest.errorCp, strongest.errorCp);
    EXPECT_GT(weakest.lines, strongest.lines);
}

TEST(LevelPlay, EloOutsideTheRangeIsTheNearestLevel) {
    const struct {
        int elo, sameAs;
    } cases[] = {
        { 0, weakestLevelElo },
        { -5000, weakestLevelElo },
        { strongestLevelElo + 1, strongestLevelElo },
        { 100000, strongestLevelElo },
    };
    for (const auto& c : cases) {
        const LevelPlay play = levelPlay(c.elo), same = levelPlay(c.sameAs);
        EXPECT_EQ(play.depth, same.depth) << c.elo;
        EXPECT_EQ(play.nodes, same.nodes) << c.elo;
        EXPECT_EQ(play.lines, same.lines) << c.elo;
        EXPECT_EQ(play.errorCp, same.errorCp) << c.elo;
    }
}

// Between two measured levels each setting is the nearest whole value, not the one below: at a
// midpoint the halves round up.
TEST(LevelPlay, LevelsBetweenTheMeasuredOnesAreRounded) {
    const struct {
        int elo, depth, lines, errorCp;
    } cases[] = {
        { 1300, 4, 4, 120 }, // depth 3.5
        { 1100, 3, 5, 200 }, // depth 2.5, lines 4.5
        { 1500, 5, 4, 70 },  // depth 4.5, lines 3.5
    };
    for (const auto& c : cases) {
        const LevelPlay play = levelPlay(c.elo);
        EXPECT_EQ(play.depth, c.depth) << c.elo;
        EXPECT_EQ(play.lines, c.lines) << c.elo;
        EXPECT_EQ(play.errorCp, c.errorCp) << c.elo;
    }
    // The node count lies on the geometric mean of its neighbours: 1500 and 4000 at 1100.
    EXPECT_EQ(levelPlay(1100).nodes, 2449u);
}

TEST(LevelChoice, WithoutErrorTheBestLineIsPlayed) {
    const int scores[] = { 20, 19, -300 };
    for (int errorCp : { 0, 1 })
        for (int i = 0; i < 50; ++i) EXPECT_EQ(chooseLevelLine(scores, 3, errorCp), 0);
}

TEST(LevelChoice, AMateIsAlwaysPlayedAndEqualLinesAllGetPlayed) {
    const LevelPlay weakest = levelPlay(weakestLevelElo);
    // A mate outweighs any error; so does a line a whole rook worse than the error at the top.
    const int mateFirst[] = { mateScore - 3, 500, 480 };
    const int farApart[]  = { 0, -(levelPlay(strongestLevelElo).errorCp + 500) };
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(chooseLevelLine(mateFirst, 3, weakest.errorCp), 0);
        EXPECT_EQ(chooseLevelLine(farApart, 2, levelPlay(strongestLevelElo).errorCp), 0);
    }
    // Lines of the same value are each played now and then: the choice is random, not the first.
    const int     equal[] = { 10, 10, 10, 10 };
    std::set<int> played;
    for (int i = 0; i < 200; ++i) played.insert(chooseLevelLine(equal, 4, weakest.errorCp));
    EXPECT_EQ(played.size(), 4u);
    // A weak level sometimes plays a clearly worse line; the error is what makes it weak.
    const int worse[] = { 100, 100 - weakest.errorCp / 2 };
    int       second  = 0;
    for (int i = 0; i < 400; ++i) second += chooseLevelLine(worse, 2, weakest.errorCp);
    EXPECT_GT(second, 0);
    EXPECT_LT(second, 200);
}

} // namespace
