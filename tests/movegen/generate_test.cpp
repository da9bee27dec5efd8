// The all-moves generator: the order of its entries and their ordering scores, which perft cannot
// see. The search breaks ties between equal scores by list order, so the order is behaviour.
#include "tests/movegen/listing.h"
#include "tests/support/support.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

TEST(GenerateMoves, StartPositionKnightsThenDoubleStepsThenSingleSteps) {
    ASSERT_TRUE(setUp(initialPositionText));
    // Knights from the higher square first, each walking its targets from h1 towards a8.
    const Listing expected = { "g1h3 -30000", "g1f3 -30000", "b1c3 -30000", "b1a3 -30000",
        "h2h4 -30000", "g2g4 -30000", "f2f4 -30000", "e2e4 -30000", "d2d4 -30000", "c2c4 -30000",
        "b2b4 -30000", "a2a4 -30000", "h2h3 -30000", "g2g3 -30000", "f2f3 -30000", "e2e3 -30000",
        "d2d3 -30000", "c2c3 -30000", "b2b3 -30000", "a2a3 -30000" };
    EXPECT_EQ(allMovesListing(), expected);
}

TEST(GenerateMoves, BlackListIsWalkedFromH1TowardsA8Too) {
    ASSERT_TRUE(setUp("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"));
    // Black's sets are walked from h1 towards a8 as well: g8 (6) before b8 (1), and the pawn
    // steps by destination from h5 (31) down to a6 (16).
    const Listing expected = { "g8h6 -30000", "g8f6 -30000", "b8c6 -30000", "b8a6 -30000",
        "h7h5 -30000", "g7g5 -30000", "f7f5 -30000", "e7e5 -30000", "d7d5 -30000", "c7c5 -30000",
        "b7b5 -30000", "a7a5 -30000", "h7h6 -30000", "g7g6 -30000", "f7f6 -30000", "e7e6 -30000",
        "d7d6 -30000", "c7c6 -30000", "b7b6 -30000", "a7a6 -30000" };
    EXPECT_EQ(allMovesListing(), expected);
}

TEST(GenerateMoves, TableEntriesMatchTheDirectCalls) {
    ASSERT_TRUE(setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -"));
    MoveEntry       other[maxMovesPerPosition];
    const CheckInfo none {};
    const Listing   direct = allMovesListing();
    EXPECT_EQ(describe(other, moveGenerators[2 * allMovesGenerator + black](other, none)), direct);
    EXPECT_EQ(describe(other, generateFor(allMovesGenerator, other, none)), direct);
}

TEST(GenerateMoves, PawnOnSeventhCapturesTowardAFirstAndStepsAfterAllPieceMoves) {
    ASSERT_TRUE(setUp("r1n4k/1P6/8/8/8/8/8/N3K3 w - -"));
    // The promotion captures toward the a-file (rook on a8, V = 500), then toward the h-file
    // (knight on c8, V = 310); the knight's quiet moves, c2 (50) before b3 (41); the promotions by
    // the step, after every piece move; the king, f1 (61) down to d2 (51).
    // clang-format off
    const Listing expected = {
        "b7a8q -8901", "b7a8n -29505", "b7a8r -29525", "b7a8b -29550",
        "b7c8q -9091", "b7c8n -29695", "b7c8r -29715", "b7c8b -29740",
        "a1c2 -30000", "a1b3 -30000",
        "b7b8q -9401", "b7b8n -30005", "b7b8r -30025", "b7b8b -30050",
        "e1f1 -30000", "e1d1 -30000", "e1f2 -30000", "e1e2 -30000", "e1d2 -30000",
    };
    // clang-format on
    EXPECT_EQ(allMovesListing(), expected);
}

TEST(GenerateMoves, EnPassantOnlyInTheAttackingDirectionAndFirstInIt) {
    // e5 takes d6 toward the a-file, c5 takes d6 toward the h-file. Square order alone would put
    // the captures on f6 (21) before d6 (19).
    ASSERT_TRUE(setUp("4k3/8/1n3n2/2PpP1P1/8/8/8/4K3 w - d6"));
    const Listing all = allMovesListing();
    ASSERT_GE(all.size(), 5u);
    const Listing pawnCaptures(all.begin(), all.begin() + 5);
    const Listing expected
        = { "e5d6 -9500", "g5f6 -9290", "c5b6 -9290", "c5d6 -9500", "e5f6 -9290" };
    EXPECT_EQ(pawnCaptures, expected);
    EXPECT_EQ(std::count(all.begin(), all.end(), "e5d6 -9500"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "c5d6 -9500"), 1);
}

TEST(GenerateMoves, BlackEnPassantTowardTheHFile) {
    ASSERT_TRUE(setUp("4k3/8/8/8/3pP3/8/8/4K3 b - e3"));
    const Listing all = allMovesListing();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "d4e3 -9500");
    EXPECT_EQ(std::count(all.begin(), all.end(), "d4e3 -9500"), 1);
}

struct CastlingCase {
    const char* fen;
    Listing     castling; // the castling entries, which always end the list
};

TEST(GenerateMoves, CastlingKingSideBeforeQueenSide) {
    const CastlingCase cases[] = {
        { "4k3/8/8/8/8/8/8/R3K2R w KQ -", { "e1g1 -29000", "e1c1 -29500" } },
        { "r3k2r/8/8/8/8/8/8/4K3 b kq -", { "e8g8 -29000", "e8c8 -29500" } },
        // b1 must be empty although the king does not pass it, whoever stands there.
        { "4k3/8/8/8/8/8/8/RN2K2R w KQ -", { "e1g1 -29000" } },
        { "4k3/8/8/8/8/8/8/Rn2K2R w KQ -", { "e1g1 -29000" } },
        { "rn2k2r/8/8/8/8/8/8/4K3 b kq -", { "e8g8 -29000" } },
        // The enemy king next to f1/g1 or c1/d1 takes that castling away.
        { "8/8/8/8/8/8/6k1/R3K2R w KQ -", { "e1c1 -29500" } },
        { "8/8/8/8/8/8/1k6/R3K2R w KQ -", { "e1g1 -29000" } },
        { "r3k2r/1K6/8/8/8/8/8/8 b kq -", { "e8g8 -29000" } },
        // Attacked squares are left to the test after the move: f1 attacked, castling listed.
        { "4k3/8/8/8/8/8/6b1/4K2R w K -", { "e1g1 -29000" } },
    };
    for (const CastlingCase& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        const Listing all = allMovesListing();
        ASSERT_GE(all.size(), c.castling.size()) << c.fen;
        const Listing tail(all.end() - c.castling.size(), all.end());
        EXPECT_EQ(tail, c.castling) << c.fen;
        const auto castles = std::count_if(all.begin(), all.end(), [](const std::string& s) {
            return s.rfind("e1g1", 0) == 0 || s.rfind("e1c1", 0) == 0 || s.rfind("e8g8", 0) == 0
                || s.rfind("e8c8", 0) == 0;
        });
        EXPECT_EQ(size_t(castles), c.castling.size()) << c.fen;
    }
}

TEST(GenerateMoves, CastlingCodesKeepTheKingSquares) {
    ASSERT_TRUE(setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    MoveEntry* list = scratchList();
    MoveEntry* end  = generateMoves(list);
    EXPECT_EQ(findMove(list, end, "e1g1"), makeMoveCode(60, 62, whiteCastleShortKind));
    EXPECT_EQ(findMove(list, end, "e1c1"), makeMoveCode(60, 58, whiteCastleLongKind));
}

struct CaptureScoreCase {
    const char* fen;
    const char* entry;
};

TEST(GenerateMoves, CapturesScoredByValueWhenTheVictimIsWorthEnough) {
    const CaptureScoreCase cases[] = {
        { "4k3/8/8/3n4/4P3/8/8/4K3 w - -", "e4d5 -9290" }, // pawn x knight: 310 - 9600
        { "7k/8/8/3p4/4Q3/8/8/4K3 b - -", "d5e4 -8660" },  // pawn x queen: 940 - 9600
        { "4k3/8/8/8/8/8/q7/R3K3 w - -", "a1a2 -9060" },   // rook x queen: 940 - 10000
        { "4k3/8/8/8/8/8/r7/R3K3 w - -", "a1a2 -9500" },   // rook x rook: 500 - 10000
        { "4k3/8/8/8/3q4/5N2/8/4K3 w - -", "f3d4 -8870" }, // knight x queen: 940 - 9810
        { "4k3/8/8/8/3b4/5N2/8/4K3 w - -", "f3d4 -9495" }, // knight x bishop: 315 - 9810
        { "4k3/8/8/8/3n4/8/1B6/4K3 w - -", "b2d4 -9505" }, // bishop x knight: 310 - 9815
        { "4k3/8/8/8/3q4/8/8/3QK3 w - -", "d1d4 -9500" },  // queen x queen: 940 - 10440
    };
    for (const CaptureScoreCase& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        const Listing all = allMovesListing();
        EXPECT_EQ(std::count(all.begin(), all.end(), c.entry), 1) << c.fen << " " << c.entry;
    }
}

TEST(GenerateMoves, CheaperVictimsGoThroughTheExchange) {
    // Rook x undefended bishop: 315 < 450. m = 8: rookPst2 a1 -8, a2 -6; bishopPst2 a2 2.
    // 315 + (8 - 6) + 2 - 9500.
    ASSERT_TRUE(setUp("4k3/8/8/8/8/8/b7/R3K3 w - -"));
    Listing all = allMovesListing();
    EXPECT_EQ(std::count(all.begin(), all.end(), "a1a2 -9181"), 1);

    // Knight x pawn defended by a pawn: the exchange's losing band, -30160 + (13 - 9) with
    // knightPst2 e3 9 and d5 13.
    ASSERT_TRUE(setUp("4k3/8/2p5/3p4/8/4N3/8/4K3 w - -"));
    all = allMovesListing();
    EXPECT_EQ(std::count(all.begin(), all.end(), "e3d5 -30156"), 1);
}

TEST(GenerateMoves, KingNeverStepsNextToTheEnemyKing) {
    // Black's king on d5 covers c4, d4 and e4; the rook on h2 attacks the second rank, which
    // the generator does not look at.
    const char*   fens[] = { "8/8/8/3k4/8/3K4/8/8 w - -", "8/8/8/3k4/8/3K4/7r/8 w - -" };
    const Listing expected
        = { "d3e2 -30000", "d3d2 -30000", "d3c2 -30000", "d3e3 -30000", "d3c3 -30000" };
    for (const char* fen : fens) {
        ASSERT_TRUE(setUp(fen)) << fen;
        EXPECT_EQ(allMovesListing(), expected) << fen;
    }
}

// The moves of a list, without their scores.
std::vector<Move> movesOf(const MoveEntry* begin, const MoveEntry* end) {
    std::vector<Move> moves;
    for (const MoveEntry* e = begin; e != end; ++e) moves.push_back(e->move);
    return moves;
}

// Calls visit in each position the list's legal moves lead to, until an assertion fails.
template <class Visit>
void forEachLegalChild(const MoveEntry* list, const MoveEntry* end, Visit visit) {
    const Color side = Color(sideToMove);
    saveUndo();
    for (const MoveEntry* e = list; e != end && !testing::Test::HasFatalFailure(); ++e) {
        makeMove(e->move);
        ++currentPly;
        if (!leftInCheck(e->move, side)) visit();
        --currentPly;
        unmakeMove(e->move);
    }
}

// Compares the unscored list with the search's list here and, one move deeper, in every position
// a legal move leads to, so that checks, evasions, en passant and promotions come up as well.
void expectUnscoredListsMatch(int depth) {
    MoveEntry  scored[maxMovesPerPosition];
    MoveEntry* unscored = scratchList();
    CheckInfo  info {};
    computeCheckInfo(info);
    const MoveEntry* const scoredEnd   = generateFor(allMovesGenerator, scored, info);
    const MoveEntry* const unscoredEnd = generateUnscored(unscored, info);
    ASSERT_EQ(movesOf(unscored, unscoredEnd), movesOf(scored, scoredEnd)) << positionFen();
    for (const MoveEntry* e = unscored; e != unscoredEnd; ++e) ASSERT_EQ(e->score, 0);
    if (depth > 1)
        forEachLegalChild(scored, scoredEnd, [&] { expectUnscoredListsMatch(depth - 1); });
}

// Every one of the 65536 move codes, asked of listsOrdinaryMove, against the list: here and, to
// depth - 1 plies further, in every position out of check that the legal moves lead to.
void expectOrdinaryMovesAsListed(int depth) {
    MoveEntry list[maxMovesPerPosition];
    CheckInfo info {};
    computeCheckInfo(info);
    const MoveEntry* const end = generateFor(allMovesGenerator, list, info);
    if (!info.checkers) {
        std::vector<bool> listed(1 << 16);
        for (const MoveEntry* e = list; e != end; ++e) {
            const MoveKind kind = moveKind(e->move);
            listed[e->move]     = kind == quietKind || kind == captureKind;
        }
        for (int code = 0; code < (1 << 16); ++code)
            ASSERT_EQ(listsOrdinaryMove(Move(code)), listed[code])
                << moveText(Move(code)) << " kind " << (code >> 12) << " in " << positionFen();
    }
    if (depth > 1) forEachLegalChild(list, end, [&] { expectOrdinaryMovesAsListed(depth - 1); });
}

// The perft files' positions hold every kind of move there is (en passant, promotions with and
// without capture, castling of both kinds and Chess960's), pins and checks.
TEST(ListsOrdinaryMove, AnswersAsTheGeneratorListsOutOfCheck) {
    for (const char* name : { "perft.epd", "perft960.epd" }) {
        setChess960(std::string(name) == "perft960.epd", CastlingNotation::kingTakesRook);
        std::ifstream file(testDataPath(name));
        std::string   line;
        while (std::getline(file, line)) {
            const std::string fen = line.substr(0, line.find(" ;"));
            if (fen.empty()) continue;
            ASSERT_TRUE(setUp(fen)) << fen;
            currentPly = plyStack;
            expectOrdinaryMovesAsListed(2);
            if (HasFatalFailure()) break;
        }
    }
    setChess960(false, CastlingNotation::kingSteps);
    // Kings in opposition, one beside a pawn the other king guards: squares no king may enter.
    for (const char* fen : { "8/8/3k4/8/3K4/8/8/8 w - -", "8/8/3k4/3p4/3K4/8/8/8 w - -",
             "8/8/8/2Pk4/8/3K4/8/8 b - -" }) {
        ASSERT_TRUE(setUp(fen)) << fen;
        currentPly = plyStack;
        expectOrdinaryMovesAsListed(2);
    }
}

TEST(GenerateUnscored, SameMovesInTheSameOrderAsTheSearchGetsWithoutScores) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",
        "8/8/2k5/5q2/5n2/8/5K2/8 b - -",
    };
    for (const char* fen : fens) {
        ASSERT_TRUE(setUp(fen)) << fen;
        currentPly = plyStack;
        expectUnscoredListsMatch(2);
    }
}

} // namespace
