// Hash keys: what the set-up puts in, and the terms each kind of move adds or removes.
#include "tests/support/support.h"

#include <algorithm>
#include <vector>

namespace {

uint64_t pieceTerms() {
    uint64_t key = 0;
    for (Square s = 0; s < 64; ++s)
        if (board[s] != empty) key ^= zobrist[board[s]][s];
    return key;
}

uint32_t pawnTerms() {
    uint32_t key = 0;
    for (Square s = 0; s < 64; ++s)
        if (board[s] == whitePawn || board[s] == blackPawn) key ^= uint32_t(zobrist[board[s]][s]);
    return key;
}

// Moves that are never taken back: one undo record serves them all.
void play(std::initializer_list<Move> moves) {
    for (Move m : moves) {
        saveUndo();
        makeMove(m);
    }
}

constexpr Move quiet(Square from, Square to) { return makeMoveCode(from, to, quietKind); }

} // namespace

TEST(Keys, AllZobristValuesAreDistinctAndNonZero) {
    std::vector<uint64_t> values;
    for (const auto& row : zobrist)
        for (uint64_t v : row) values.push_back(v);
    ASSERT_EQ(values.size(), 832u);
    EXPECT_EQ(std::count(values.begin(), values.end(), 0ull), 0);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end());
}

TEST(Keys, SetUpHashesPiecesOnly) {
    // Texts that differ only in side, castling or en passant field share one key.
    const char* variants[] = {
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - e3",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b Kq -",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -",
    };
    ASSERT_TRUE(setUp(variants[0]));
    ASSERT_EQ(epSquare, 44); // the en passant square is really there
    const uint64_t key  = hashKey;
    const uint32_t pawn = pawnKey;
    EXPECT_EQ(key, pieceTerms());
    EXPECT_EQ(pawn, pawnTerms());
    for (const char* fen : variants) {
        ASSERT_TRUE(setUp(fen)) << fen;
        EXPECT_EQ(hashKey, key) << fen;
        EXPECT_EQ(pawnKey, pawn) << fen;
        EXPECT_EQ(historyTop->key, key) << fen;
    }
}

TEST(Keys, KnightsOutAndBackRestoreTheInitialKey) {
    ASSERT_TRUE(setUp(initialPositionText));
    const uint64_t key  = hashKey;
    const uint32_t pawn = pawnKey;
    play({ quiet(62, 45) }); // Nf3
    EXPECT_EQ(hashKey, key ^ zobrist[whiteKnight][62] ^ zobrist[whiteKnight][45]);
    play({ quiet(6, 21), quiet(45, 62), quiet(21, 6) }); // Nf6 Ng1 Ng8
    EXPECT_EQ(hashKey, key);
    EXPECT_EQ(pawnKey, pawn);
}

TEST(Keys, DoubleStepAddsItsEnPassantTermToBothKeysUntilTheNextMove) {
    ASSERT_TRUE(setUp(initialPositionText));
    const uint64_t key  = hashKey;
    const uint32_t pawn = pawnKey;
    play({ quiet(52, 36) }); // e4
    const uint64_t pawnMove = zobrist[whitePawn][52] ^ zobrist[whitePawn][36];
    EXPECT_EQ(hashKey, key ^ pawnMove ^ zobrist[0][44]);
    EXPECT_EQ(pawnKey, pawn ^ uint32_t(pawnMove) ^ uint32_t(zobrist[0][44]));
    play({ quiet(6, 21) }); // ...Nf6
    EXPECT_EQ(hashKey, key ^ pawnMove ^ zobrist[blackKnight][6] ^ zobrist[blackKnight][21]);
    EXPECT_EQ(pawnKey, pawn ^ uint32_t(pawnMove));
}

TEST(Keys, EnPassantSquareFromTheTextIsTakenOutByTheFirstMove) {
    // The set-up leaves e3's term out; the first move still clears it, so the line carries it.
    ASSERT_TRUE(setUp("4k3/8/8/8/4P3/8/8/4K3 b - e3"));
    ASSERT_EQ(epSquare, 44);
    const uint64_t key = hashKey;
    play({ quiet(4, 3) }); // Kd8
    EXPECT_EQ(hashKey, key ^ zobrist[0][44] ^ zobrist[blackKing][4] ^ zobrist[blackKing][3]);
}

TEST(Keys, KingMoveAddsBothCastlingTermsAndTheyStay) {
    ASSERT_TRUE(setUp("rn2k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    const uint64_t key         = hashKey;
    const uint64_t whiteRights = zobrist[0][62] ^ zobrist[0][58]; // g1 and c1 terms
    play({ quiet(60, 61) });                                      // Kf1
    EXPECT_EQ(hashKey, key ^ whiteRights ^ zobrist[whiteKing][60] ^ zobrist[whiteKing][61]);
    play({ quiet(1, 18), quiet(61, 60) }); // ...Nc6 Ke1
    EXPECT_EQ(hashKey, key ^ whiteRights ^ zobrist[blackKnight][1] ^ zobrist[blackKnight][18]);
}

TEST(Keys, CastlingAddsOnlyTheOtherSidesTerm) {
    struct Case {
        const char* fen;
        Move        castling;
        PieceCode   king, rook;
        Square      kingFrom, kingTo, rookFrom, rookTo, lostRightSquare;
    };
    // clang-format off
    const Case cases[] = {
        { "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", makeMoveCode(60, 62, 13), whiteKing, whiteRook, 60, 62, 63, 61, 58 },
        { "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", makeMoveCode(60, 58, 15), whiteKing, whiteRook, 60, 58, 56, 59, 62 },
        { "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", makeMoveCode(4, 6, 12),   blackKing, blackRook, 4, 6, 7, 5, 2 },
        { "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", makeMoveCode(4, 2, 14),   blackKing, blackRook, 4, 2, 0, 3, 6 },
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(c.fen));
        const uint64_t key  = hashKey;
        const uint32_t pawn = pawnKey;
        play({ c.castling });
        EXPECT_EQ(hashKey,
            key ^ zobrist[c.king][c.kingFrom] ^ zobrist[c.king][c.kingTo]
                ^ zobrist[c.rook][c.rookFrom] ^ zobrist[c.rook][c.rookTo]
                ^ zobrist[0][c.lostRightSquare])
            << c.fen << " kind " << moveKind(c.castling);
        EXPECT_EQ(pawnKey, pawn);
    }
}

TEST(Keys, ARightLostTwiceAddsItsTermOnce) {
    // The h1 rook leaves (term added), then returns and leaves again: the right is already void.
    ASSERT_TRUE(setUp("4k3/8/8/8/8/8/8/4K2R w K -"));
    const uint64_t key = hashKey;
    play({ quiet(63, 55), quiet(4, 3), quiet(55, 63), quiet(3, 4), quiet(63, 47) });
    EXPECT_EQ(hashKey, key ^ zobrist[0][62] ^ zobrist[whiteRook][63] ^ zobrist[whiteRook][47]);
    EXPECT_EQ(castleRights, 0);
}
