// setPosition: reading the four FEN fields, what it refuses, and what it repairs.
#include "tests/support/support.h"

#include <string>
#include <vector>

namespace {

bool boardIs(std::initializer_list<std::pair<Square, PieceCode>> pieces) {
    PieceCode expected[64] = {};
    for (auto [s, code] : pieces) expected[s] = code;
    return std::memcmp(expected, board, sizeof expected) == 0;
}

} // namespace

TEST(SetPosition, InitialPosition) {
    ASSERT_TRUE(setUp(initialPositionText));
    EXPECT_EQ(materialTotal, 78);
    EXPECT_EQ(castleRights, 27);
    EXPECT_EQ(epSquare, 0);
    EXPECT_EQ(sideToMove, white);
    EXPECT_EQ(historyTop, gameHistory);
    EXPECT_EQ(historyTop->reversibleCount, 0);
    EXPECT_EQ(whiteKingSquare(), 60);
    EXPECT_EQ(blackKingSquare(), 4);
    EXPECT_EQ(board[0], blackRook);
    EXPECT_EQ(board[3], blackQueen);
    EXPECT_EQ(board[59], whiteQueen);
    EXPECT_EQ(board[52], whitePawn);
    EXPECT_EQ(whitePawns(), 0xFF00ull);
    EXPECT_EQ(blackPieces(), 0xFFFF000000000000ull);
    EXPECT_STREQ(positionInconsistency(), "");
    // The game snapshot equals the position.
    EXPECT_EQ(std::memcmp(gameBoard, board, sizeof board), 0);
    EXPECT_EQ(gameCastleRights, 27);
    EXPECT_EQ(gameSideToMove, white);
    EXPECT_EQ(gameEpSquare, 0);
}

TEST(SetPosition, AcceptsTheLooseFormsOfThePlacementField) {
    // Leading blanks, missing separators and digits running into the next rank all read the same.
    ASSERT_TRUE(setUp("4k3/8/8/8/8/8/8/4K3 b - -"));
    const PositionState reference = PositionState::capture();
    const char*         forms[]   = {
                  "   4k3/8/8/8/8/8/8/4K3 b - -",
                  "4k38888884K3 b - -",
                  "4k7/4/8/8/8/8/8/4K3 b - -",
                  "4k3/8/8/8/8/8/8/4K3b - -",
                  "4k3/8/8/8/8/8/8/4K3 B",
    };
    for (const char* fen : forms) {
        ASSERT_TRUE(setUp(fen)) << fen;
        EXPECT_TRUE(PositionState::capture() == reference) << fen;
        EXPECT_STREQ(positionInconsistency(), "") << fen;
    }
}

TEST(SetPosition, SideCastlingAndEnPassantFields) {
    struct Case {
        const char* fen;
        int         side;
        uint16_t    rights;
        uint8_t     ep;
    };
    // clang-format off
    const Case cases[] = {
        { "r3k2r/8/8/8/8/8/8/R3K2R w",          white, 0,  0  }, // text ends after the side
        { "r3k2r/8/8/8/8/8/8/R3K2R b",          black, 0,  0  },
        { "r3k2r/8/8/8/8/8/8/R3K2R W KQkq -",   white, 27, 0  },
        { "r3k2r/8/8/8/8/8/8/R3K2R w qkQK -",   white, 27, 0  }, // any order
        { "r3k2r/8/8/8/8/8/8/R3K2R w Kk -",     white, 9,  0  },
        { "r3k2r/8/8/8/8/8/8/R3K2R w Qq",       white, 18, 0  },
        { "r3k2r/8/8/8/8/8/8/R3K2R w - -",      white, 0,  0  },
        { "r3k2r/8/8/8/8/8/8/R3K2R w KKKK -",   white, 1,  0  }, // letters may repeat
        { "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", black, 27, 44 },
        { "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -",  black, 27, 0  },
        { "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",  white, 0,  19 },
        { "4k3/8/8/8/Pp6/8/8/4K3 b - a3",       black, 0,  40 },
        { "4k3/8/8/8/6pP/8/8/4K3 b - h3",       black, 0,  47 },
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        EXPECT_EQ(sideToMove, c.side) << c.fen;
        EXPECT_EQ(castleRights, c.rights) << c.fen;
        EXPECT_EQ(epSquare, c.ep) << c.fen;
        EXPECT_EQ(gameSideToMove, c.side) << c.fen;
        EXPECT_EQ(gameCastleRights, c.rights) << c.fen;
        EXPECT_EQ(gameEpSquare, c.ep) << c.fen;
        EXPECT_STREQ(positionInconsistency(), "") << c.fen;
    }
}

TEST(SetPosition, DropsCastlingRightsWithoutKingAndRookAtHome) {
    struct Case {
        const char* fen;
        uint16_t    rights;
    };
    // clang-format off
    const Case cases[] = {
        { "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",  27 },
        { "4k3/8/8/8/8/8/8/4K2R w KQkq -",     1  }, // only the h1 rook is there
        { "r3k3/8/8/8/8/8/8/R3K3 w KQkq -",    18 }, // only the queen-side rooks
        { "r3k2r/8/8/8/8/8/8/R4K1R w KQkq -",  24 }, // white king off e1
        { "r2k3r/8/8/8/8/8/8/R3K2R w KQkq -",  3  }, // black king off e8
        { "n3k2b/8/8/8/8/8/8/B3K2N w KQkq -",  0  }, // corner pieces that are not rooks
        { "R3k2R/8/8/8/8/8/8/rN2K1Nr b KQkq -", 0 }, // rooks of the wrong colour
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        EXPECT_EQ(castleRights, c.rights) << c.fen;
        EXPECT_EQ(gameCastleRights, c.rights) << c.fen;
    }
}

TEST(SetPosition, DropsAnEnPassantSquareThatCannotBeTaken) {
    const char* fens[] = {
        "4k3/8/8/8/4P3/8/8/4K3 w - e3",   // White to move: a rank-3 square is Black's to take
        "4k3/8/8/3pP3/8/8/8/4K3 b - d6",  // Black to move: a rank-6 square is White's
        "4k3/8/8/8/4P3/4N3/8/4K3 b - e3", // the square is occupied
        "4k3/8/8/8/8/8/8/4K3 b - e3",     // no pawn in front of it
        "4k3/8/8/8/4p3/8/8/4K3 b - e3",   // the pawn in front is Black's own
        "4k3/8/8/8/4P3/8/8/4K3 b - e4",   // not a square a pawn passes over
        "4k3/8/8/8/4P3/8/8/4K3 b - z3",   // not a file letter
        "4k3/8/8/8/4P3/8/8/4K3 b - e9",   // not a rank digit
        "4k3/8/8/8/4P3/8/8/4K3 b - E3",
        "4k3/8/8/8/4P3/8/8/4K3 b - e", // the text ends inside the field
    };
    for (const char* fen : fens) {
        ASSERT_TRUE(setUp(fen)) << fen;
        EXPECT_EQ(epSquare, 0) << fen;
        EXPECT_EQ(gameEpSquare, 0) << fen;
    }
}

TEST(SetPosition, DoesNotReadPastTheEndOfATextEndingInsideTheEnPassantField) {
    // A terminator right after the file letter, with a rank digit lying behind it in memory.
    const char text[] = "4k3/8/8/8/4P3/8/8/4K3 b - e\0"
                        "3";
    ASSERT_TRUE(setUp(text));
    EXPECT_EQ(epSquare, 0);
}

TEST(SetPosition, CountsMaterialBeyondAByte) {
    // 32 black queens: 288 units.
    ASSERT_TRUE(setUp("qqqqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq/8/8/k7/7K w - -"));
    EXPECT_EQ(materialTotal, 288);
    EXPECT_STREQ(positionInconsistency(), "");
}

TEST(SetPosition, RejectsBadTextsAndKeepsThePreviousPosition) {
    const char* rejected[] = {
        "9/8/8/8/8/8/8/8 w - -",             // a placement field may not begin with '9'
        "4k3/8/8/8/8/8/8/4K3",               // ends after the placement
        "4k3/8/8/8/8/8/8/4K3 ",              // only a blank after it
        "4k3/8/8/8/8/8/8/4K3 x - -",         // no side to move
        "4k3/8/8/8/8/8/8/4K2",               // ends inside the placement
        "4k3/8/8/8/8/8/8/4K0 w - -",         // '0' is not a count
        "4k3/8/8/8/8/8/8/4X3 w - -",         // not a piece letter
        "",                                  // nothing at all
        "\t4k3/8/8/8/8/8/8/4K3 w - -",       // a tab is not a blank
        "8/8/8/8/8/8/8/8 w - -",             // no kings
        "4k3/8/8/8/8/8/8/8 w - -",           // no white king
        "4k3/8/8/8/8/8/8/K3K3 w - -",        // two white kings
        "4k3/8/8/8/8/8/8/k3K3 w - -",        // two black kings
        "8/8/8/8/8/8/8/3Kk3 w - -",          // kings side by side
        "8/8/8/8/8/8/3k4/4K3 b - -",         // kings diagonally next to each other
        "4k3/8/8/8/8/8/8/4R2K w - -",        // Black, not to move, in check by a rook
        "4k3/3P4/8/8/8/8/8/7K w - -",        // ... by a pawn
        "4k3/8/3N4/8/8/8/8/7K w - -",        // ... by a knight
        "4k3/8/8/8/B7/8/8/7K w - -",         // ... by a bishop at a distance
        "7k/8/8/8/8/8/8/Q6K w - -",          // ... by a queen on the long diagonal
        "4k3/8/8/8/8/8/3p4/4K3 b - -",       // White, not to move, in check by a pawn
        "4k3/8/8/8/8/8/8/r3K3 b - -",        // ... by a rook
        "4k3/8/8/8/8/8/8/4K3 w - - bm Qh5;", // a best move that names no move here
    };
    // Start from a played position so that history, snapshot and keys are not set-up values.
    ASSERT_TRUE(setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    saveUndo();
    makeMove(makeMoveCode(63, 55, quietKind)); // Rh2
    ASSERT_EQ(historyTop, gameHistory + 1);
    const GameState before = GameState::capture();
    for (const char* fen : rejected) {
        EXPECT_FALSE(setUp(fen)) << fen;
        EXPECT_TRUE(GameState::capture() == before) << fen;
        EXPECT_STREQ(positionInconsistency(), "") << fen;
    }
}

TEST(SetPosition, AcceptsWhatLooksLikeTheRejectedCasesWithTheOtherSideToMove) {
    // The side to move may be in check; a blocked line is no check.
    const char* accepted[] = {
        "4k3/8/8/8/8/8/8/4R2K b - -",
        "4k3/3P4/8/8/8/8/8/7K b - -",
        "4k3/8/8/8/8/8/3p4/4K3 w - -",
        "4k3/3p4/8/8/B7/8/8/7K w - -",
        "4k3/8/8/8/8/8/8/K7 w - -",
    };
    for (const char* fen : accepted) {
        ASSERT_TRUE(setUp(fen)) << fen;
        EXPECT_STREQ(positionInconsistency(), "") << fen;
    }
    ASSERT_TRUE(setUp("4k3/8/8/8/B7/8/8/7K b - -"));
    EXPECT_TRUE(boardIs({ { 4, blackKing }, { 32, whiteBishop }, { 63, whiteKing } }));
}
