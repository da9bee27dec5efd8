// Move selection: score order, then history order, each the earliest of the highest with a swap to
// the cursor. The selector works the history sequence out at once; here it is held against the
// rule itself, move by move, on lists full of equal scores and keys, and so is the list it leaves
// (the root searches its list again in the next iteration, in the order the swaps left it).
#include "search/order.h"
#include "tests/support/support.h"

#include <random>
#include <vector>

namespace {

// The rule, one move at a time: the earliest of the highest scores until only scores below
// historyOrderBelow remain, then the earliest of the largest history keys, fixed when the order
// turns to them and swapped along with their moves.
std::vector<Move> selectedByTheRule(std::vector<MoveEntry>& list) {
    std::vector<Move>     order;
    std::vector<uint32_t> keys;
    size_t                switchedAt = list.size();
    for (size_t cursor = 0; cursor < list.size(); ++cursor) {
        size_t best = cursor;
        if (cursor < switchedAt) {
            for (size_t i = cursor + 1; i < list.size(); ++i)
                if (list[i].score > list[best].score) best = i;
            std::swap(list[best], list[cursor]);
            if (list[cursor].score >= historyOrderBelow) {
                order.push_back(list[cursor].move);
                continue;
            }
            switchedAt = cursor;
            keys.assign(list.size(), 0);
            for (size_t i = cursor; i < list.size(); ++i)
                keys[i] = uint32_t(historyTable[sideToMove][historyIndex(list[i].move)])
                    + uint32_t(historyKeyOffset + list[i].score);
            best = cursor;
        }
        for (size_t i = cursor + 1; i < list.size(); ++i)
            if (keys[i] > keys[best]) best = i;
        std::swap(keys[best], keys[cursor]);
        std::swap(list[best], list[cursor]);
        order.push_back(list[cursor].move);
    }
    return order;
}

std::vector<Move> selectedBySelector(std::vector<MoveEntry>& list) {
    PlyRecord&        ply = plyStack[1];
    std::vector<Move> order;
    MoveSelector      selector { list.data(), list.data() + list.size() };
    for (; selector.cursor != selector.end; ++selector.cursor)
        order.push_back(selector.next(ply)->move);
    return order;
}

struct ListShape {
    int  size;
    int  captures;      // scored in score order
    int  historyValues; // distinct history values the quiet moves draw from: few make many ties
    bool saturated;     // history values near the counters' limit
};

void PrintTo(const ListShape& s, std::ostream* os) {
    *os << s.size << " moves, " << s.captures << " captures, " << s.historyValues
        << " history values" << (s.saturated ? ", saturated" : "");
}

class MoveSelection : public testing::TestWithParam<ListShape> { };

TEST_P(MoveSelection, FollowsTheRuleMoveByMoveAndLeavesTheSameList) {
    const ListShape shape = GetParam();
    ASSERT_TRUE(setUp(initialPositionText));
    std::mt19937 random(uint32_t(shape.size * 131 + shape.historyValues));
    // Quiet-move scores as the generators give them: plain, castling, under-promotions, losing
    // exchanges.
    const int16_t lowScores[] = { quietScore, quietScore, quietScore, castleShortScore,
        castleLongScore, -30005, -30050, -29990, -30200 };
    for (int round = 0; round < 40; ++round) {
        clearHistoryTable();
        std::vector<MoveEntry> list;
        std::vector<int>       codes(4096);
        for (int i = 0; i < 4096; ++i) codes[i] = i;
        std::shuffle(codes.begin(), codes.end(), random);
        for (int i = 0; i < shape.size; ++i) {
            const Move m = Move(codes[i]); // distinct history slots
            int16_t    score;
            if (i < shape.captures)
                score = int16_t(captureBase + int(random() % 5) * 100);
            else
                score = lowScores[random() % std::size(lowScores)];
            list.push_back({ score, m });
            const int32_t value = int32_t(random() % shape.historyValues) * 37;
            historyTable[sideToMove][historyIndex(m)] = shape.saturated ? INT32_MAX - value : value;
        }
        std::vector<MoveEntry>  byRule = list, bySelector = list;
        const std::vector<Move> expected = selectedByTheRule(byRule);
        EXPECT_EQ(selectedBySelector(bySelector), expected) << "round " << round;
        for (size_t i = 0; i < list.size(); ++i)
            ASSERT_EQ(bySelector[i].move, byRule[i].move) << "round " << round << " place " << i;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lists, MoveSelection, testing::Values(
    ListShape { 1, 0, 1, false },     // a lone quiet move
    ListShape { 12, 12, 1, false },   // captures only: score order to the end
    ListShape { 30, 4, 1, false },    // every history key equal: the generators' scores decide
    ListShape { 40, 6, 3, false },    // long runs of equal keys
    ListShape { 40, 3, 40, false },   // nearly all keys distinct
    ListShape { 45, 5, 4, true },     // keys beyond INT32_MAX
    ListShape { 600, 20, 7, false }   // a composed position's list
));
// clang-format on

} // namespace
