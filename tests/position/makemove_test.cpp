// makeMove and unmakeMove: every generated move from positions that reach every move kind is
// compared with a plain model of the rules, checked for consistency, and taken back exactly.
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/support/support.h"

#include <set>
#include <sstream>

namespace {

// What a move does by the rules, worked on a plain board without the engine's redundant fields.
struct Model {
    PieceCode board[64];
    uint16_t  rights;
    uint8_t   ep;
    int       side;
    uint16_t  reversible;

    static Model live() {
        Model m;
        std::memcpy(m.board, ::board, sizeof m.board);
        m.rights     = castleRights;
        m.ep         = epSquare;
        m.side       = sideToMove;
        m.reversible = historyTop->reversibleCount;
        return m;
    }
};

// The set-up's rights and en passant square: the keys of a line of play are measured from them.
struct Origin {
    uint16_t rights;
    uint8_t  ep;
};

void loseRight(Model& m, uint16_t right) {
    if (rightUsable(m.rights, right)) m.rights &= uint16_t(~right);
}

void loseCorner(Model& m, Square s) {
    if (s == a8) loseRight(m, castleBlackLong);
    if (s == h8) loseRight(m, castleBlackShort);
    if (s == a1) loseRight(m, castleWhiteLong);
    if (s == h1) loseRight(m, castleWhiteShort);
}

Model modelAfter(Model m, Move move) {
    const Square    from = moveFrom(move), to = moveTo(move);
    const MoveKind  kind = moveKind(move);
    const Color     side = Color(m.side);
    const PieceCode p    = m.board[from];
    m.ep                 = 0;
    m.side               = 1 - side;
    if (kind == quietKind || kind == captureKind) {
        if (kind == captureKind) loseCorner(m, to);
        if (p == whiteRook && (from == a1 || from == h1)) loseCorner(m, from);
        if (p == blackRook && (from == a8 || from == h8)) loseCorner(m, from);
        if (p == whiteKing) loseRight(m, castleWhiteShort), loseRight(m, castleWhiteLong);
        if (p == blackKing) loseRight(m, castleBlackShort), loseRight(m, castleBlackLong);
        const bool pawn = p == whitePawn || p == blackPawn;
        if (pawn && (from - to == 16 || to - from == 16)) m.ep = uint8_t((from + to) / 2);
        // Any pawn move restarts the count, as does a capture.
        m.reversible  = pawn || kind == captureKind ? 0 : uint16_t(m.reversible + 1);
        m.board[to]   = p;
        m.board[from] = empty;
        return m;
    }
    m.reversible = 0;
    if (kind == enPassantKind) {
        m.board[to]                              = p;
        m.board[from]                            = empty;
        m.board[side == white ? to + 8 : to - 8] = empty;
        return m;
    }
    if (isPromotion(kind)) {
        static constexpr PieceCode whiteCodes[4]
            = { whiteQueen, whiteKnight, whiteRook, whiteBishop };
        if (kind >= capturePromoteQueenKind) loseCorner(m, to);
        m.board[to]   = PieceCode(whiteCodes[kind & 3] + (side == white ? 0 : 1));
        m.board[from] = empty;
        return m;
    }
    struct ModelCastling {
        uint16_t  other, bits;
        Square    kingFrom, kingTo, rookFrom, rookTo;
        PieceCode king, rook;
    };
    // clang-format off
    static constexpr ModelCastling modelCastlings[4] = {
        { castleBlackLong,  8 | 32 | 256,  e8, g8, h8, f8, blackKing, blackRook },
        { castleWhiteLong,  1 | 4 | 64,    e1, g1, h1, f1, whiteKing, whiteRook },
        { castleBlackShort, 16 | 32 | 512, e8, c8, a8, d8, blackKing, blackRook },
        { castleWhiteShort, 2 | 4 | 128,   e1, c1, a1, d1, whiteKing, whiteRook },
    };
    // clang-format on
    const ModelCastling& c = modelCastlings[kind - 12];
    loseRight(m, c.other);
    m.rights |= c.bits;
    m.board[c.kingFrom] = m.board[c.rookFrom] = empty;
    m.board[c.kingTo]                         = c.king;
    m.board[c.rookTo]                         = c.rook;
    return m;
}

// Both keys as the rules define them for a position reached by moves from the set-up.
void modelKeys(
    const Model& m, const Origin& origin, bool movedSinceSetUp, uint64_t& key, uint32_t& pawn) {
    key  = 0;
    pawn = 0;
    for (Square s = 0; s < 64; ++s) {
        const PieceCode c = m.board[s];
        if (c == empty) continue;
        key ^= zobrist[c][s];
        if (c == whitePawn || c == blackPawn) pawn ^= uint32_t(zobrist[c][s]);
    }
    auto epTerm = [&](Square e) {
        key ^= zobrist[0][e];
        pawn ^= uint32_t(zobrist[0][e]);
    };
    // A set-up's en passant square carries no term until the first move takes it out.
    if (movedSinceSetUp) {
        if (m.ep) epTerm(m.ep);
        if (origin.ep) epTerm(origin.ep);
    }
    static constexpr std::pair<uint16_t, Square> rightTerms[4] = { { castleWhiteShort, g1 },
        { castleWhiteLong, c1 }, { castleBlackShort, g8 }, { castleBlackLong, c8 } };
    for (auto [right, square] : rightTerms)
        if ((origin.rights & right) && !(m.rights & right)) key ^= zobrist[0][square];
}

::testing::AssertionResult liveMatches(
    const Model& expected, const Origin& origin, bool movedSinceSetUp) {
    std::ostringstream problem;
    if (std::memcmp(expected.board, board, sizeof board) != 0) problem << "board; ";
    if (expected.rights != castleRights)
        problem << "castleRights " << castleRights << " not " << expected.rights << "; ";
    if (expected.ep != epSquare) problem << "epSquare " << int(epSquare) << "; ";
    if (expected.side != sideToMove) problem << "sideToMove; ";
    if (expected.reversible != historyTop->reversibleCount)
        problem << "reversibleCount " << historyTop->reversibleCount << " not "
                << expected.reversible << "; ";
    uint64_t key;
    uint32_t pawn;
    modelKeys(expected, origin, movedSinceSetUp, key, pawn);
    if (key != hashKey) problem << "hashKey; ";
    if (pawn != pawnKey) problem << "pawnKey; ";
    problem << positionInconsistency();
    if (problem.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problem.str();
}

MoveEntry* generateHere(MoveEntry* list) {
    CheckInfo info {};
    computeCheckInfo(info);
    return info.checkers ? generateEvasions(list, info) : generateMoves(list);
}

// clang-format off
constexpr const char* fixtures[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -",
    "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq -",  // promotions onto corner rooks with rights
    "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R b KQkq -",
    "4k3/8/8/2PpP3/8/8/8/4K3 w - d6",            // en passant from both sides
    "4k3/8/8/8/2pPp3/8/8/4K3 b - d3",
    "r3k2r/8/8/8/4Q3/8/8/R3K2R b KQkq -",        // evasions with rights at stake
    "4k3/8/8/8/8/8/8/R3K2r w Q -",
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3",             // the checker taken en passant
    "1r2k3/P7/8/8/8/8/8/1K6 w - -",              // the checker taken by promotion
    "1k6/8/8/8/8/8/p7/1R2K3 b - -",
    "rnbqkb1r/pp1p1ppp/5n2/2pPp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6",
};
// clang-format on

} // namespace

// Every generated move of every fixture: the model's result, a consistent position, and an exact
// take-back; then the same for every reply to each legal move.
TEST(MakeMove, EveryGeneratedMoveFollowsTheRulesAndIsTakenBackExactly) {
    static MoveEntry   first[maxMovesPerPosition], second[maxMovesPerPosition];
    std::set<MoveKind> kindsSeen;
    for (const char* fen : fixtures) {
        ASSERT_TRUE(setUp(fen)) << fen;
        const Origin        origin { castleRights, epSquare };
        const PositionState root      = PositionState::capture();
        const Model         rootModel = Model::live();
        const MoveEntry*    end       = generateHere(first);
        ASSERT_NE(end, first) << fen;
        saveUndo();
        for (const MoveEntry* e = first; e != end; ++e) {
            const Move m = e->move;
            kindsSeen.insert(moveKind(m));
            const std::string where = std::string(fen) + " " + std::to_string(m);
            makeMove(m);
            ASSERT_TRUE(liveMatches(modelAfter(rootModel, m), origin, true)) << where;
            if (!leftInCheck(m, rootModel.side)) {
                const PositionState child      = PositionState::capture();
                const Model         childModel = Model::live();
                ++currentPly;
                const MoveEntry* replyEnd = generateHere(second);
                saveUndo();
                for (const MoveEntry* r = second; r != replyEnd; ++r) {
                    makeMove(r->move);
                    ASSERT_TRUE(liveMatches(modelAfter(childModel, r->move), origin, true))
                        << where << " then " << r->move;
                    unmakeMove(r->move);
                    ASSERT_TRUE(PositionState::capture() == child) << where << " then " << r->move;
                }
                --currentPly;
            }
            unmakeMove(m);
            ASSERT_TRUE(PositionState::capture() == root) << where;
            ASSERT_TRUE(liveMatches(rootModel, origin, false)) << where;
        }
    }
    for (MoveKind k : { 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 })
        EXPECT_TRUE(kindsSeen.count(k)) << "no fixture reaches kind " << k;
}

// The keys a node fetches its children's table buckets and pawn entries by, before it makes them:
// for every quiet move and capture of the fixtures, the keys the move then gives, the table's
// wherever no castling right is voided (a voided right is a term the fetch may miss).
TEST(MakeMove, KeysAfterAreTheKeysTheMoveGives) {
    static MoveEntry list[maxMovesPerPosition];
    int              pawnMoves = 0;
    for (const char* fen : fixtures) {
        ASSERT_TRUE(setUp(fen)) << fen;
        const MoveEntry* end = generateHere(list);
        saveUndo();
        for (const MoveEntry* e = list; e != end; ++e) {
            const Move m = e->move;
            if (moveKind(m) != quietKind && moveKind(m) != captureKind) continue;
            const std::string where  = std::string(fen) + " " + moveText(m);
            const ChildKeys   keys   = keysAfter(m);
            const uint16_t    rights = castleRights;
            const Bitboard    pawns  = whitePawns() | blackPawns();
            makeMove(m);
            EXPECT_EQ(keys.pawnKey, pawnKey) << where;
            EXPECT_EQ(keys.newPawns, (whitePawns() | blackPawns()) != pawns) << where;
            if (castleRights == rights) {
                EXPECT_EQ(keys.key, hashKey) << where;
            }
            pawnMoves += keys.newPawns;
            unmakeMove(m);
        }
    }
    EXPECT_GT(pawnMoves, 50) << "the fixtures hardly move or take a pawn";
}

TEST(MakeMove, DoubleStepSetsTheEnPassantSquareForOneMove) {
    ASSERT_TRUE(setUp(initialPositionText));
    saveUndo();
    makeMove(makeMoveCode(52, 36, quietKind)); // e4, though no black pawn can take
    EXPECT_EQ(epSquare, 44);
    makeMove(makeMoveCode(6, 21, quietKind)); // ...Nf6
    EXPECT_EQ(epSquare, 0);
    makeMove(makeMoveCode(51, 35, quietKind)); // d4
    EXPECT_EQ(epSquare, 43);
    makeMove(makeMoveCode(12, 28, quietKind)); // ...e5
    EXPECT_EQ(epSquare, 20);
    makeMove(makeMoveCode(35, 28, captureKind)); // dxe5
    EXPECT_EQ(epSquare, 0);
}

TEST(MakeMove, ReversibleCountRestartsOnPawnMovesCapturesAndSpecialMoves) {
    // Knights on b1 and g8 make the count 2 first, so that a restart and a step are told apart.
    constexpr char fen[] = "r3k1n1/1P1p4/8/1p2P3/8/8/4P3/1N2K2R w Kq -";
    const Move     na3   = makeMoveCode(57, 40, quietKind);
    const Move     nf6   = makeMoveCode(6, 21, quietKind);
    const Move     nc4   = makeMoveCode(40, 34, quietKind);
    const Move     d7d5  = makeMoveCode(11, 27, quietKind);
    struct Case {
        std::vector<Move> prelude;
        Move              move;
        int               count;
        const char*       what;
    };
    const Case cases[] = {
        { { na3, nf6 }, nc4, 3, "quiet knight move" },
        { { na3, nf6 }, makeMoveCode(60, 61, quietKind), 3, "king move" },
        { { na3, nf6 }, makeMoveCode(63, 39, quietKind), 3, "rook move" },
        { { na3, nf6, nc4 }, makeMoveCode(21, 6, quietKind), 4, "black knight move" },
        { { na3, nf6 }, makeMoveCode(40, 25, captureKind), 0, "capture" },
        { { na3, nf6 }, makeMoveCode(52, 44, quietKind), 0, "pawn step" },
        { { na3, nf6 }, makeMoveCode(52, 36, quietKind), 0, "pawn double step" },
        { { na3, nf6 }, makeMoveCode(9, 1, promoteQueenKind), 0, "promotion" },
        { { na3, nf6 }, makeMoveCode(9, 0, capturePromoteQueenKind + 1), 0, "capture-promotion" },
        { { na3, nf6 }, makeMoveCode(60, 62, whiteCastleShortKind), 0, "white castling" },
        { { na3, nf6, nc4 }, makeMoveCode(4, 2, blackCastleLongKind), 0, "black castling" },
        { { na3, d7d5 }, makeMoveCode(28, 19, enPassantKind), 0, "en passant" },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(fen));
        saveUndo();
        for (Move m : c.prelude) makeMove(m);
        makeMove(c.move);
        EXPECT_EQ(historyTop - gameHistory, long(c.prelude.size()) + 1) << c.what;
        EXPECT_EQ(historyTop->reversibleCount, c.count) << c.what;
        EXPECT_EQ(historyTop->key, hashKey) << c.what;
    }
}

TEST(MakeMove, CaptureOnACornerVoidsThatRightWhateverStoodThere) {
    struct Case {
        const char* fen;
        uint16_t    rightsBefore; // written over the set-up's, to reach states no text gives
        Move        capture;
        uint16_t    rightsAfter;
        bool        termAdded;
    };
    // clang-format off
    const Case cases[] = {
        { "4k3/8/8/8/8/8/6b1/4K2R b K -", 1,     makeMoveCode(54, 63, captureKind), 0, true  },
        { "4k3/8/8/8/8/8/6b1/4K2N b - -", 1,     makeMoveCode(54, 63, captureKind), 0, true  },
        { "4k3/8/8/8/8/8/6b1/4K2N b - -", 1 | 2, makeMoveCode(54, 63, captureKind), 2, true  },
        // after castling the right's bit is void already: nothing changes
        { "4k3/8/8/8/8/8/6b1/4K2N b - -", 1 | 4 | 128, makeMoveCode(54, 63, captureKind), 1 | 4 | 128, false },
        { "4k3/8/8/8/8/8/6b1/4K2N b - -", 2,     makeMoveCode(54, 63, captureKind), 2, false },
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        castleRights           = c.rightsBefore;
        const uint64_t  key    = hashKey;
        const PieceCode victim = board[63];
        saveUndo();
        makeMove(c.capture);
        EXPECT_EQ(castleRights, c.rightsAfter) << c.fen << " rights " << c.rightsBefore;
        const uint64_t moveTerms
            = zobrist[blackBishop][54] ^ zobrist[blackBishop][63] ^ zobrist[victim][63];
        EXPECT_EQ(hashKey, key ^ moveTerms ^ (c.termAdded ? zobrist[0][62] : 0))
            << c.fen << " rights " << c.rightsBefore;
        unmakeMove(c.capture);
        EXPECT_EQ(castleRights, c.rightsBefore);
        EXPECT_EQ(hashKey, key);
    }
}

TEST(MakeMove, WhiteCastlesKingSide) {
    ASSERT_TRUE(setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    saveUndo();
    makeMove(makeMoveCode(60, 62, whiteCastleShortKind));
    EXPECT_EQ(castleRights, 1 + 4 + 64 + 8 + 16);
    EXPECT_EQ(whiteKingSquare(), 62);
    EXPECT_EQ(board[62], whiteKing);
    EXPECT_EQ(board[61], whiteRook);
    EXPECT_EQ(board[60], empty);
    EXPECT_EQ(board[63], empty);
    EXPECT_EQ(board[56], whiteRook);
    EXPECT_EQ(board[57], empty);
    EXPECT_STREQ(positionInconsistency(), "");
}

TEST(MakeMove, CapturePromotionToAKnightOnACornerRook) {
    struct Case {
        const char* fen;
        Move        move;
        Square      to;
        PieceCode   knight;
    };
    const Case cases[] = {
        { "r3k3/1P6/8/8/8/8/8/4K3 w q -", makeMoveCode(9, 0, capturePromoteQueenKind + 1), 0,
            whiteKnight },
        { "4k3/8/8/8/8/8/1p6/R3K3 b Q -", makeMoveCode(49, 56, capturePromoteQueenKind + 1), 56,
            blackKnight },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        ASSERT_EQ(materialTotal, 6);
        ASSERT_NE(castleRights, 0);
        saveUndo();
        makeMove(c.move);
        EXPECT_EQ(currentPly->materialDelta, -3) << c.fen;
        EXPECT_EQ(materialTotal, 3) << c.fen;
        EXPECT_EQ(castleRights, 0) << c.fen;
        EXPECT_EQ(board[c.to], c.knight) << c.fen;
        EXPECT_STREQ(positionInconsistency(), "") << c.fen;
    }
}
