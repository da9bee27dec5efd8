// Polyglot books: the key against the format's published test positions, and the move code.
#include "frontend/frontend.h"
#include "tests/support/support.h"
#include "tools/tools.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char startFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Plays coordinate moves from the current position, appending each to `made`; false at the first
// that is not legal.
bool play(std::initializer_list<const char*> moves, std::vector<Move>& made) {
    for (const char* text : moves) {
        const std::vector<Move> legal = legalMoves();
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

// The Polyglot key of the position after coordinate moves from the initial position.
uint64_t keyAfter(std::initializer_list<const char*> moves) {
    EXPECT_TRUE(setUp(startFen));
    EXPECT_TRUE(play(moves));
    const uint64_t key = polyglotKey();
    currentPly         = plyStack;
    return key;
}

// A Polyglot move from its text: squares counted from a1, promotion knight 1 .. queen 4.
uint16_t polyglotMove(const std::string& text) {
    auto square    = [&](int at) { return (text[at] - 'a') + 8 * (text[at + 1] - '1'); };
    int  promotion = 0;
    if (text.size() == 5) promotion = int(std::string(" nbrq").find(text[4]));
    return uint16_t(promotion << 12 | square(0) << 6 | square(2));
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
        EXPECT_EQ(keyAfter(c.moves), c.key) << c.fen << " (by moves)";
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
        const Move m = polyglotMoveToMove(polyglotMove(c.polyglot), legalMoves());
        EXPECT_EQ(m ? moveText(m) : "", c.engine) << c.fen << " " << c.polyglot;
        // The text cannot tell a castling from a king's step; the kind bits can.
        const std::string king = c.engine;
        if (m && (king == "e1g1" || king == "e1c1" || king == "e8g8" || king == "e8c8")) {
            EXPECT_TRUE(isCastling(moveKind(m))) << c.fen << " " << c.polyglot;
        }
    }
}

} // namespace
