// The transposition table: field packing, the two-slot replacement rule, the probe's depth and
// bound rules, and book entries that lend only their move.
#include "search/search.h"
#include "tests/support/support.h"

#include <functional>

namespace {

constexpr char somePosition[] = "4k3/8/8/8/8/8/8/R3K3 w Q -";
constexpr Move moveA          = makeMoveCode(56, 48, quietKind); // a1a2
constexpr Move moveB          = makeMoveCode(60, 52, quietKind); // e1e2
constexpr Move moveC          = makeMoveCode(56, 0, quietKind);  // a1a8

// The bucket of the current position, computed here and not by the table: the low 20 bits of the
// key pick it within the half for the side to move, white's being the upper half.
HashEntry* bucketOfPosition() {
    return transpositionTable[(uint32_t(hashKey) & 0xFFFFF) + (uint32_t(sideToMove) << 20)];
}

bool holdsPosition(const HashEntry& e) {
    const EntryWords words = readEntry(e);
    return words.keyHigh == uint32_t(hashKey >> 32)
        && (words.keyAndMove >> 16) == (uint32_t(hashKey) >> 16);
}

bool isEmpty(const HashEntry& e) {
    const EntryWords words = readEntry(e);
    return words.keyAndMove == 0 && words.keyHigh == 0 && words.data == 0;
}

// A slot for a different position that lands in the same bucket: the implied low 20 key bits
// are shared, the stored ones differ.
HashEntry foreignEntry(int depth, Bound bound, int age, int score, Move move) {
    HashEntry e;
    e.keyHigh    = ~uint32_t(hashKey >> 32);
    e.keyAndMove = (~uint32_t(hashKey) & 0xFFFF0000u) | move;
    e.data       = uint32_t(depth) | uint32_t(bound) << 7 | uint32_t(age) << 9
        | uint32_t(score + 8190) << 18;
    e.clearCount = ttClearCount;
    return e;
}

// Every slot reads as a fresh table's zeros.
bool everySlotEmpty() {
    const size_t buckets = size_t(2) << ttHalfBits;
    for (size_t b = 0; b < buckets; ++b)
        if (!isEmpty(transpositionTable[b][0]) || !isEmpty(transpositionTable[b][1])) return false;
    return true;
}

class TranspositionTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(setUp(somePosition)); }
};

// The move in the low 16 bits of keyAndMove; data holds the depth in bits 0-6, the bound in 7-8,
// the age in 9-17 and the score + 8190 in 18-31.
TEST_F(TranspositionTable, PacksMoveDepthBoundAgeAndScoreIntoTheirBits) {
    struct Case {
        int   depth;
        Bound bound;
        int   score;
        Move  move;
    };
    // clang-format off
    const Case cases[] = {
        {127, upperBound, -8190, 0xFFFF},
        {  0, lowerBound,  8193, moveA},
        { 63, exactBound,     0, matedMarker},
        {  1, exactBound, -8100, stalemateMarker},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(somePosition));
        ttStore(c.depth, c.bound, c.move, c.score);
        const HashEntry& e = bucketOfPosition()[0];
        EXPECT_TRUE(holdsPosition(e)) << "depth " << c.depth;
        EXPECT_EQ(e.keyAndMove & 0xFFFF, c.move);
        EXPECT_EQ(e.data,
            uint32_t(c.depth) | uint32_t(c.bound) << 7 | 1u << 9 | uint32_t(c.score + 8190) << 18);
        EXPECT_EQ(entryDepth(e), c.depth);
        EXPECT_EQ(entryBound(e), c.bound);
        EXPECT_EQ(entryAge(e), 1);
        EXPECT_EQ(entryScore(e), c.score);
        EXPECT_EQ(entryMove(e), c.move);
        ASSERT_EQ(ttProbe(), &e);
    }
}

TEST_F(TranspositionTable, StoresTheLargestAgeInNineBits) {
    const uint16_t savedAge = ttAge;
    ttAge                   = 511;
    ttStore(9, lowerBound, moveA, -1);
    ttAge              = savedAge;
    const HashEntry& e = bucketOfPosition()[0];
    EXPECT_EQ(entryAge(e), 511);
    EXPECT_EQ(entryDepth(e), 9);
    EXPECT_EQ(entryBound(e), lowerBound);
    EXPECT_EQ(entryScore(e), -1);
}

TEST_F(TranspositionTable, SameEntryReplacedOnlyByDeeperOrExactOverBound) {
    struct Case {
        int   firstDepth;
        Bound firstBound;
        int   secondDepth;
        Bound secondBound;
        bool  replaced;
    };
    // clang-format off
    const Case cases[] = {
        {5, exactBound, 3, exactBound, false},
        {5, exactBound, 5, lowerBound, false},
        {5, exactBound, 5, exactBound, false},
        {5, lowerBound, 5, exactBound, true},
        {5, upperBound, 5, exactBound, true},
        {5, lowerBound, 5, upperBound, false},
        {5, upperBound, 5, lowerBound, false},
        {5, exactBound, 6, lowerBound, true},
        {5, exactBound, 6, upperBound, true},
        {5, exactBound, 6, exactBound, true},
        {5, lowerBound, 4, exactBound, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(somePosition));
        HashEntry* slots = bucketOfPosition();
        ttStore(c.firstDepth, c.firstBound, moveA, 100);
        ttStore(c.secondDepth, c.secondBound, moveB, -50);
        const HashEntry& e = slots[0];
        SCOPED_TRACE(::testing::Message()
            << "depth " << c.firstDepth << " bound " << c.firstBound << " then depth "
            << c.secondDepth << " bound " << c.secondBound);
        EXPECT_TRUE(holdsPosition(e));
        EXPECT_EQ(entryDepth(e), c.replaced ? c.secondDepth : c.firstDepth);
        EXPECT_EQ(entryBound(e), c.replaced ? c.secondBound : c.firstBound);
        EXPECT_EQ(entryMove(e), c.replaced ? moveB : moveA);
        EXPECT_EQ(entryScore(e), c.replaced ? -50 : 100);
        // The second slot is never consulted while the first holds the position.
        EXPECT_TRUE(isEmpty(slots[1]));
    }
}

TEST_F(TranspositionTable, ForeignFirstSlotGivesWayByDepthThenByBound) {
    struct Case {
        int   foreignDepth;
        Bound foreignBound;
        int   foreignAge;
        int   depth;
        Bound bound;
        bool  takesFirstSlot;
    };
    // clang-format off
    const Case cases[] = {
        {4, lowerBound, 1, 3, exactBound, false},
        {4, lowerBound, 1, 4, exactBound, true},
        {4, upperBound, 1, 4, exactBound, true},
        {4, exactBound, 1, 4, exactBound, false},
        {4, lowerBound, 1, 4, lowerBound, false},
        {4, exactBound, 1, 5, upperBound, true},
        {4, exactBound, 1, 5, exactBound, true},
        // A book entry (age 0) counts one depth shallower than a searched one.
        {3, exactBound, 0, 3, lowerBound, true},
        {3, exactBound, 0, 2, exactBound, false},
        {3, lowerBound, 0, 2, lowerBound, false},
        {3, lowerBound, 0, 1, exactBound, false},
        {3, lowerBound, 0, 2, exactBound, true}, // even: exact over a bound
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(somePosition));
        HashEntry*      slots = bucketOfPosition();
        const HashEntry old = foreignEntry(c.foreignDepth, c.foreignBound, c.foreignAge, 7, moveC);
        slots[0]            = old;
        // Whatever the second slot held is overwritten when the first one is kept.
        slots[1] = foreignEntry(60, exactBound, 1, 9, moveC);
        ttStore(c.depth, c.bound, moveB, 42);
        SCOPED_TRACE(::testing::Message()
            << "foreign depth " << c.foreignDepth << " bound " << c.foreignBound << " age "
            << c.foreignAge << ", store depth " << c.depth << " bound " << c.bound);
        const HashEntry& taken = slots[c.takesFirstSlot ? 0 : 1];
        EXPECT_TRUE(holdsPosition(taken));
        EXPECT_EQ(entryDepth(taken), c.depth);
        EXPECT_EQ(entryBound(taken), c.bound);
        EXPECT_EQ(entryAge(taken), 1);
        EXPECT_EQ(entryScore(taken), 42);
        EXPECT_EQ(entryMove(taken), moveB);
        if (!c.takesFirstSlot) {
            EXPECT_EQ(slots[0].keyAndMove, old.keyAndMove);
            EXPECT_EQ(slots[0].keyHigh, old.keyHigh);
            EXPECT_EQ(slots[0].data, old.data);
        }
        EXPECT_EQ(ttProbe(), &taken);
    }
}

TEST_F(TranspositionTable, EmptyFirstSlotIsFilledByTheFirstStoreEvenAtDepthZero) {
    HashEntry* slots = bucketOfPosition();
    ttStore(0, upperBound, moveA, -300);
    EXPECT_TRUE(holdsPosition(slots[0]));
    EXPECT_EQ(entryScore(slots[0]), -300);
    EXPECT_TRUE(isEmpty(slots[1]));
}

TEST_F(TranspositionTable, SideToMoveChoosesTheHalfOfTheTable) {
    ASSERT_TRUE(setUp("4k3/8/8/8/8/8/8/R3K3 b Q -"));
    const uint64_t keyWithBlack = hashKey;
    ASSERT_TRUE(setUp(somePosition));
    ASSERT_EQ(hashKey, keyWithBlack); // the key has no side-to-move term

    ttStore(6, exactBound, moveA, 11);
    const HashEntry* whiteEntry = ttProbe();
    ASSERT_NE(whiteEntry, nullptr);

    sideToMove = black; // the same key with the other side to move
    EXPECT_EQ(ttProbe(), nullptr);
    ttStore(6, exactBound, moveB, 22);
    const HashEntry* blackEntry = ttProbe();
    ASSERT_NE(blackEntry, nullptr);
    EXPECT_EQ(blackEntry, &transpositionTable[uint32_t(hashKey) & 0xFFFFF][0]);
    EXPECT_EQ(whiteEntry - blackEntry, ptrdiff_t(2) << 20); // 2^20 buckets of two slots apart
    EXPECT_EQ(entryScore(*blackEntry), 22);

    sideToMove = white;
    EXPECT_EQ(ttProbe(), whiteEntry);
    EXPECT_EQ(entryScore(*whiteEntry), 11);
}

TEST_F(TranspositionTable, SetUpForgetsEverySearchedEntry) {
    ttStore(8, exactBound, moveA, 5);
    ASSERT_NE(ttProbe(), nullptr);
    ASSERT_TRUE(setUp(somePosition));
    EXPECT_EQ(ttProbe(), nullptr);
}

// A clear only counts the table's clears up, so every kind of write must be forgotten by it: the
// search's stores, book moves, many of them, and writes of the clear just before the count comes
// round to where it started (the clear then writes zeros, or entries 2^32 clears old would come
// back).
TEST_F(TranspositionTable, ClearEmptiesWhatEveryKindOfWriteLeft) {
    // Book moves for many positions: keys that differ in their bucket bits, and none the current
    // position's, so that a search's entry for it has a bucket of its own.
    const auto bookMoves = [](int count) {
        const uint64_t key = hashKey;
        for (int i = 1; i <= count; ++i) {
            hashKey = key ^ (uint64_t(i) * 0x9E3779B97F4A7C15ull);
            ttStoreBookMove(moveB);
        }
        hashKey = key;
    };
    const std::function<void()> writers[] = {
        [] { ttStore(3, exactBound, moveA, 7); },
        [] { ttStoreBookMove(moveB); },
        [&] { bookMoves(300); },   // a book of the usual size
        [&] { bookMoves(20000); }, // more buckets than a book has
        [&] {                      // a search after the book
            bookMoves(300);
            ttStore(3, exactBound, moveA, 7);
        },
    };
    for (const uint32_t clearsBefore : { 7u, UINT32_MAX }) {
        for (const auto& write : writers) {
            ttClearCount = clearsBefore;
            ttClear(); // after UINT32_MAX the count comes round to 0
            const uint32_t writtenAfter = ttClearCount;
            write();
            ASSERT_FALSE(everySlotEmpty());
            ttClear();
            EXPECT_EQ(ttProbe(), nullptr);
            EXPECT_TRUE(everySlotEmpty()) << "written after clear " << writtenAfter;
            // 2^32 clears later the count is that clear's again (the clears between only count).
            ttClearCount = UINT32_MAX;
            ttClear();
            ttClearCount = writtenAfter;
            EXPECT_TRUE(everySlotEmpty()) << "written after clear " << writtenAfter;
        }
    }
}

TEST_F(TranspositionTable, ProbeUsesTheScoreOnlyFromDeepEnoughEntries) {
    struct Case {
        int   storedDepth;
        Bound bound;
        int   score;
        int   depth, alpha, beta;
        bool  ends;
        int   alphaAfter, betaAfter;
    };
    // clang-format off
    const Case cases[] = {
        {6, exactBound, 123, 7, -50,  50, false, -50,  50}, // too shallow: only the move
        {6, exactBound, 123, 6, -50,  50, true,  -50,  50},
        {6, exactBound, 123, 0, -50,  50, true,  -50,  50},
        {0, exactBound, 123, -3, -50,  50, true, -50,  50}, // quiescence takes every entry
        {6, lowerBound,  50, 6,   0,  40, true,    0,  40},
        {6, lowerBound,  50, 6,   0,  50, true,    0,  50},
        {6, lowerBound,  50, 6,   0, 100, false,  50, 100},
        {6, lowerBound,  50, 6,  60, 100, false,  60, 100},
        {6, upperBound,  50, 6,  60, 100, true,   60, 100},
        {6, upperBound,  50, 6,  50, 100, true,   50, 100},
        {6, upperBound,  50, 6,   0, 100, false,   0,  50},
        {6, upperBound,  50, 6,   0,  40, false,   0,  40},
        {6, upperBound,  50, 7,  60, 100, false,  60, 100},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(somePosition));
        ttStore(c.storedDepth, c.bound, moveC, c.score);
        PlyRecord& ply = *currentPly;
        ply.hashMove   = 0;
        ply.hashScore  = -1;
        int alpha = c.alpha, beta = c.beta;
        SCOPED_TRACE(::testing::Message()
            << "stored depth " << c.storedDepth << " bound " << c.bound << " probe depth "
            << c.depth << " window " << c.alpha << " " << c.beta);
        EXPECT_EQ(nodeProbe(c.depth, alpha, beta), c.ends);
        EXPECT_EQ(ply.hashMove, moveC);
        EXPECT_EQ(alpha, c.alphaAfter);
        EXPECT_EQ(beta, c.betaAfter);
        if (c.ends) {
            EXPECT_EQ(ply.hashScore, c.score);
        }
    }
}

TEST_F(TranspositionTable, ProbeMissClearsTheHashMove) {
    currentPly->hashMove = moveA;
    int alpha = -10, beta = 10;
    EXPECT_FALSE(nodeProbe(0, alpha, beta));
    EXPECT_EQ(currentPly->hashMove, 0);
    EXPECT_EQ(alpha, -10);
    EXPECT_EQ(beta, 10);
}

TEST_F(TranspositionTable, BookEntryLendsOnlyItsMove) {
    // In a cleared slot the book entry carries depth 0, an exact bound and the floor score.
    ttStoreBookMove(moveA);
    const HashEntry* e = ttProbe();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(isBookEntry(*e));
    EXPECT_EQ(entryDepth(*e), 0);
    EXPECT_EQ(entryBound(*e), exactBound);
    EXPECT_EQ(entryScore(*e), -8190);
    int alpha = -100, beta = 100;
    EXPECT_FALSE(nodeProbe(0, alpha, beta)); // a quiescence node must not take -8190 from it
    EXPECT_EQ(currentPly->hashMove, moveA);
    EXPECT_EQ(alpha, -100);
    EXPECT_EQ(beta, 100);

    // Over a deep exact result of the same position it keeps that result's fields but not its use.
    ASSERT_TRUE(setUp(somePosition));
    ttStore(10, exactBound, moveB, 77);
    ttStoreBookMove(moveC);
    e = ttProbe();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(isBookEntry(*e));
    EXPECT_EQ(entryDepth(*e), 10);
    EXPECT_EQ(entryScore(*e), 77);
    EXPECT_FALSE(nodeProbe(5, alpha, beta));
    EXPECT_EQ(currentPly->hashMove, moveC);
    EXPECT_EQ(alpha, -100);
    EXPECT_EQ(beta, 100);
}

TEST_F(TranspositionTable, MateScoresAreKeptAsStored) {
    ttStore(3, exactBound, matedMarker, -8100 + 5);
    int alpha = -8190, beta = 8190;
    ASSERT_TRUE(nodeProbe(1, alpha, beta));
    EXPECT_EQ(currentPly->hashScore, -8095);
    EXPECT_EQ(currentPly->hashMove, matedMarker);
}

// The interface may set the table's size: the largest power of two of buckets within the limit,
// never below 1 MB, and refused (old table kept, entries too) when the machine cannot hold it.
TEST_F(TranspositionTable, ResizeTakesThePowerOfTwoWithinTheLimit) {
    struct SizeCase {
        size_t megabytes, tableMegabytes;
    };
    constexpr SizeCase cases[]
        = { { 0, 1 }, { 1, 1 }, { 3, 2 }, { 64, 64 }, { 100, 64 }, { 128, 128 } };
    for (const SizeCase& c : cases) {
        ASSERT_TRUE(ttResize(c.megabytes)) << c.megabytes;
        EXPECT_EQ(ttMegabytes(), c.tableMegabytes) << c.megabytes;
        // Every bucket of the new table is reachable and starts empty.
        ASSERT_TRUE(setUp(somePosition));
        EXPECT_EQ(ttProbe(), nullptr);
        ttStore(4, exactBound, moveA, 33);
        const HashEntry* e = ttProbe();
        ASSERT_NE(e, nullptr) << c.megabytes;
        EXPECT_EQ(entryScore(*e), 33);
        EXPECT_EQ(e, ttBucketOf(hashKey, sideToMove));
    }

    ttStore(4, exactBound, moveA, 33);
    EXPECT_FALSE(ttResize(size_t(1) << 40)); // a terabyte
    EXPECT_EQ(ttMegabytes(), 128u);
    const HashEntry* kept = ttProbe();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(entryScore(*kept), 33);

    ASSERT_TRUE(ttResize(64)); // the default again, for the other tests
    EXPECT_EQ(ttHalfBits, defaultTtHalfBits);
}

// A table larger than the default takes its pages in the background: what is stored meanwhile
// stays, and a clear leaves nothing, also when the count comes round and the clear gives the
// pages back instead of writing zeros over them.
TEST_F(TranspositionTable, LargeTableKeepsWhatIsStoredAndClearsToZero) {
    ASSERT_TRUE(ttResize(128));
    ASSERT_EQ(ttMegabytes(), 128u);
    const uint64_t key   = hashKey;
    const auto    keyFor = [key](int i) { return key ^ (uint64_t(i + 1) * 0x9E3779B97F4A7C15ull); };
    constexpr int stored = 20000;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < stored; ++i) {
            hashKey = keyFor(i);
            ttStore(5, exactBound, moveA, i % 100);
        }
        int found = 0;
        for (int i = 0; i < stored; ++i) {
            hashKey                = keyFor(i);
            const HashEntry* entry = ttProbe();
            found += entry && entryMove(*entry) == moveA && entryScore(*entry) == i % 100;
        }
        hashKey = key;
        EXPECT_EQ(found, stored) << "round " << round;
        if (round == 1) ttClearCount = UINT32_MAX;
        ttClear();
        EXPECT_TRUE(everySlotEmpty()) << "round " << round;
    }
    ASSERT_TRUE(ttResize(64)); // the default again, for the other tests
}

// In a small table the bucket implies fewer key bits, so the entry must compare the rest: a key
// that differs from a stored one only in bits 16-19 must not find it.
TEST_F(TranspositionTable, SmallTableStillTellsKeysApart) {
    ASSERT_TRUE(ttResize(1));
    ASSERT_TRUE(setUp(somePosition));
    ttStore(4, exactBound, moveA, 33);
    const uint64_t stored = hashKey;
    hashKey ^= uint64_t(1) << 16; // same bucket (bits 0-13), same high half
    EXPECT_EQ(ttBucketOf(hashKey, sideToMove), ttBucketOf(stored, sideToMove));
    EXPECT_EQ(ttProbe(), nullptr);
    hashKey = stored;
    EXPECT_NE(ttProbe(), nullptr);
    ASSERT_TRUE(ttResize(64));
}

} // namespace
