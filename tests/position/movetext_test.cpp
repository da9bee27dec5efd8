// Coordinate move text both ways, and the position as FEN text.
#include "frontend/frontend.h"
#include "tests/support/support.h"

#include <cstring>

namespace { } // namespace

// Squares count row by row from a8 = 0 to h1 = 63, so 52 is row 6, file 4: e2. Kinds 4 to 7
// promote to q, n, r, b without a capture, and 8 to 11 repeat that order with one; both print just
// the letter.
TEST(MoveText, WritesCoordinateText) {
    struct Case {
        Move        move;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        { makeMoveCode(52, 36, quietKind),   "e2e4" },
        { makeMoveCode(0, 63, captureKind),  "a8h1" },
        { makeMoveCode(28, 19, enPassantKind), "e5d6" },
        { makeMoveCode(12, 4, 4),  "e7e8q" },
        { makeMoveCode(12, 4, 5),  "e7e8n" },
        { makeMoveCode(12, 4, 6),  "e7e8r" },
        { makeMoveCode(12, 4, 7),  "e7e8b" },
        { makeMoveCode(12, 5, 8),  "e7f8q" },
        { makeMoveCode(9, 0, 9),   "b7a8n" },
        { makeMoveCode(51, 58, 10), "d2c1r" },
        { makeMoveCode(51, 60, 11), "d2e1b" },
        // castling prints the king's squares by kind alone
        { makeMoveCode(0, 0, 13),   "e1g1" },
        { makeMoveCode(60, 62, 13), "e1g1" },
        { makeMoveCode(9, 33, 12),  "e8g8" },
        { makeMoveCode(4, 2, 14),   "e8c8" },
        { makeMoveCode(63, 63, 15), "e1c1" },
    };
    // clang-format on
    for (const Case& c : cases) {
        // The longest texts, such as e7e8q, need five characters and a terminator, so eight are
        // enough.
        char        text[8];
        const char* end = moveToText(text, c.move);
        EXPECT_STREQ(text, c.text) << c.move;
        // The returned pointer must stand on the terminator, so that a caller can go on writing
        // from there.
        EXPECT_EQ(end, text + std::strlen(c.text)) << c.text;
        EXPECT_EQ(*end, '\0');
        EXPECT_EQ(moveText(c.move), c.text);
    }
}

// The kind comes from the board, the rights and the en passant square, not from legality: d1d7 in
// the initial position reads as a capture although the pawn on d2 blocks the queen.
TEST(MoveText, ReadsCoordinateTextAgainstTheGamePosition) {
    struct Case {
        const char* fen;
        const char* text;
        Move        move;
    };
    // King and rook stand at home but the right is missing, so e1g1 stays a plain king move.
    constexpr char rook[]      = "4k3/8/8/8/8/8/8/4K2R w - -";
    constexpr char rookRight[] = "4k3/8/8/8/8/8/8/4K2R w K -";
    constexpr char longOnly[]  = "4k3/8/8/8/8/8/8/R3K3 w Q -";
    constexpr char promote[]   = "7k/4P3/8/8/8/8/8/K7 w - -";
    // The rook on e8 turns e7e8q from kind 4 into 8, while e7d8r onto the empty d8 keeps the
    // non-capturing kind 6.
    constexpr char promoteOn[] = "4r2k/4P3/8/8/8/8/8/K7 w - -";
    // The en passant square d6 is 19. The knight on c4 reaches it with a quiet move, but c5 is
    // empty and still gives the en passant kind.
    constexpr char passant[]   = "4k3/8/8/3pP3/2N5/8/8/4K3 w - d6";
    // clang-format off
    const Case cases[] = {
        { initialPositionText, "e2e4",  makeMoveCode(52, 36, quietKind) },
        { initialPositionText, "g1f3",  makeMoveCode(62, 45, quietKind) },
        { initialPositionText, "d1d7",  makeMoveCode(59, 11, captureKind) },
        // castling is told by the rights alone
        { initialPositionText, "e1g1",  makeMoveCode(60, 62, whiteCastleShortKind) },
        { initialPositionText, "e1c1",  makeMoveCode(60, 58, whiteCastleLongKind) },
        { initialPositionText, "e8g8",  makeMoveCode(4, 6, blackCastleShortKind) },
        { initialPositionText, "e8c8",  makeMoveCode(4, 2, blackCastleLongKind) },
        { rookRight,  "e1g1",  makeMoveCode(60, 62, whiteCastleShortKind) },
        { rook,       "e1g1",  makeMoveCode(60, 62, quietKind) },
        { "4k3/8/8/8/8/8/8/4K1NR w - -", "e1g1", makeMoveCode(60, 62, captureKind) },
        { longOnly,   "e1g1",  makeMoveCode(60, 62, quietKind) },
        { longOnly,   "e1c1",  makeMoveCode(60, 58, whiteCastleLongKind) },
        // promotions: lower-case letters only
        { promote,    "e7e8q", makeMoveCode(12, 4, 4) },
        { promote,    "e7e8n", makeMoveCode(12, 4, 5) },
        { promote,    "e7e8r", makeMoveCode(12, 4, 6) },
        { promote,    "e7e8b", makeMoveCode(12, 4, 7) },
        { promote,    "e7e8Q", makeMoveCode(12, 4, quietKind) },
        { promote,    "e7e8",  makeMoveCode(12, 4, quietKind) },
        { promoteOn,  "e7e8q", makeMoveCode(12, 4, 8) },
        { promoteOn,  "e7e8n", makeMoveCode(12, 4, 9) },
        { promoteOn,  "e7d8r", makeMoveCode(12, 3, 6) },
        // en passant: a pawn (or nothing) onto the en passant square, without a fifth character
        { passant,    "e5d6",  makeMoveCode(28, 19, enPassantKind) },
        { passant,    "e5e6",  makeMoveCode(28, 20, quietKind) },
        { passant,    "c4d6",  makeMoveCode(34, 19, quietKind) },
        { passant,    "c5d6",  makeMoveCode(26, 19, enPassantKind) },
        { passant,    "e1d1 ", makeMoveCode(60, 59, quietKind) },
    };
    // clang-format on
    for (const Case& c : cases) {
        // A refused text keeps the previous position, so going on would test the move against the
        // wrong board.
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        EXPECT_EQ(textToMove(c.text), c.move) << c.fen << " " << c.text;
    }
}

// Bits 1 and 2 are White's short and long rights, 8 and 16 Black's. In the third row White's 2
// still gives kind 15, but Black's 8 gives nothing once 32 and 256 are set.
TEST(MoveText, CastlingTextNeedsTheRightAndNoCastlingDoneYet) {
    // Rights words no set-up text gives (a has-castled bit beside a right) are written directly.
    struct Case {
        uint16_t rights;
        // Expected kind for each king move; 0 means it is read as an ordinary one.
        MoveKind e1g1, e1c1, e8g8, e8c8;
    };
    // clang-format off
    const Case cases[] = {
        { 1 | 2 | 8 | 16, 13, 15, 12, 14 },
        { 1 | 4 | 64,     0,  0,  0,  0  }, // White has castled: its right bit no longer counts
        { 2 | 8 | 32 | 256, 0, 15, 0,  0  },
        { 2,              0,  15, 0,  0  },
        { 16,             0,  0,  0,  14 },
        { 64 | 512,       0,  0,  0,  0  }, // castled-side bits alone
    };
    // clang-format on
    ASSERT_TRUE(setUp("4k3/8/8/8/8/8/8/4K3 w - -"));
    for (const Case& c : cases) {
        // Writing the game's rights alone is enough, because the text is read against the game
        // snapshot and not the search position.
        gameCastleRights = c.rights;
        EXPECT_EQ(textToMove("e1g1"), makeMoveCode(60, 62, c.e1g1)) << c.rights;
        EXPECT_EQ(textToMove("e1c1"), makeMoveCode(60, 58, c.e1c1)) << c.rights;
        EXPECT_EQ(textToMove("e8g8"), makeMoveCode(4, 6, c.e8g8)) << c.rights;
        EXPECT_EQ(textToMove("e8c8"), makeMoveCode(4, 2, c.e8c8)) << c.rights;
    }
    // The rights are global and outlive this test, so put back the value the set-up gave.
    gameCastleRights = 0;
}

// Zero is the answer for text of the wrong form: too short, a file beyond h, a rank outside 1 to
// 8, or upper-case squares.
TEST(MoveText, TextThatIsNotAMoveGivesZero) {
    ASSERT_TRUE(setUp(initialPositionText));
    const char* texts[] = { "1-0", "0-1", "1/2-1/2", "{White", "12", "", "e2", "e2e", "i2e4",
        "e9e4", "e2e0", "E2E4", "e2-e4", "O-O", "resign" };
    for (const char* text : texts) EXPECT_EQ(textToMove(text), 0) << '"' << text << '"';
}

TEST(MoveText, WritesTheFourFenFields) {
    // Each text must survive setUp unchanged to compare equal: rights in KQkq order with king and
    // rooks at home, and an en passant square behind a pawn that has just passed it.
    const char* fens[] = {
        initialPositionText,
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
        "r3k2r/8/8/8/8/8/8/R3K2R w Kq -",
        "r3k2r/8/8/8/8/8/8/R3K2R b Qk -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "4k3/8/8/8/8/8/8/4K3 b - -",
        "7k/8/8/8/8/8/8/K7 w - -",
        "k7/8/8/8/8/8/8/7K w - -",
        "4k3/8/8/8/Pp6/8/8/4K3 b - a3",
    };
    for (const char* fen : fens) {
        ASSERT_TRUE(setUp(fen)) << fen;
        // The longest text has 64 squares, 7 slashes and 10 characters for the other fields: 81,
        // plus the terminator.
        char text[96];
        positionToFen(text);
        EXPECT_STREQ(text, fen);
        EXPECT_EQ(positionFen(), fen);
    }
}
