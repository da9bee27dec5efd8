// The static evaluation, worked out by hand term by term from the piece-square tables of the
// position's material band, and its symmetry under a half turn of the board with colours swapped.
#include "eval/eval.h"
#include "tests/support/support.h"
#include "tools/tools.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

struct ScoreCase {
    const char* what;
    const char* fen;
    int         expected; // for the side to move
};

void expectScores(const ScoreCase* begin, const ScoreCase* end) {
    for (const ScoreCase* c = begin; c != end; ++c) {
        ASSERT_TRUE(setUp(c->fen)) << c->fen;
        EXPECT_EQ(evaluate(), c->expected) << c->what << ": " << c->fen;
    }
}

TEST(Evaluate, InitialPositionIsEvenForEitherSide) {
    const ScoreCase cases[] = {
        { "white to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0 },
        { "black to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", 0 },
    };
    expectScores(std::begin(cases), std::end(cases));
}

TEST(Evaluate, DrawnMaterialScoresZeroAndTheRestGoesThrough) {
    // The kings stand on squares of different value (kingPst4 d4 8, h8 -16), so only the
    // drawn-material exit gives 0.
    const ScoreCase cases[] = {
        { "bare kings", "7k/8/8/8/3K4/8/8/8 w - -", 0 },
        { "king and knight", "7k/8/8/8/3K4/8/8/5N2 w - -", 0 },
        { "king and knight, black to move", "7k/8/8/8/3K4/8/8/5n2 b - -", 0 },
        { "king and bishop", "7k/8/8/8/3K4/8/8/5B2 b - -", 0 },
        // m = 5: kingPst4 e1 -4 and e8 -4 cancel; rook 500 + rookPst2 a1 -8, +16 on a file
        // without pawns.
        { "king and rook", "4k3/8/8/8/8/8/8/R3K3 w - -", 508 },
        { "king and rook, black to move", "4k3/8/8/8/8/8/8/R3K3 b - -", -508 },
        // m = 1 but a pawn: 100 + pawnPst4 e2 -9, isolated -20, passed on rank 2 +8.
        { "king and pawn", "4k3/8/8/8/8/8/4P3/4K3 w - -", 79 },
    };
    expectScores(std::begin(cases), std::end(cases));
}

TEST(Evaluate, PawnStructureTerms) {
    const ScoreCase cases[] = {
        // m = 2, pawnPst4. e2: 100 - 9 - 20 (isolated) - 8 (doubled), not tested for passing
        // behind e3; e3: 100 + 4 - 20 - 8 + 16 (passed on rank 3).
        { "doubled, isolated, the front one passed", "4k3/8/8/8/8/4P3/4P3/4K3 w - -", 155 },
        { "the same for black", "4k3/4p3/4p3/8/8/8/8/4K3 b - -", 155 },
        // A d-pawn beside them: no pawn is isolated. d2: 100 - 9 + 8 (passed); e2: 100 - 9 - 8;
        // e3: 100 + 4 - 8 + 16.
        { "doubled with a neighbour", "4k3/8/8/8/8/4P3/3PP3/4K3 w - -", 294 },
        // A black pawn on d4 stops d2 and e3 from passing and is not passed itself: white d2 91,
        // e2 83, e3 96; black d4 -(100 + pawnPst4 e5 26) + 20 (isolated).
        { "an enemy pawn ahead on the next file", "4k3/8/8/8/3p4/4P3/3PP3/4K3 w - -", 164 },
    };
    expectScores(std::begin(cases), std::end(cases));
}

TEST(Evaluate, BishopPairNeedsBothSquareColours) {
    // m = 6: bishopPst2 b1, c1 and f1 are all -4; b1 and f1 are light, c1 dark.
    const ScoreCase cases[] = {
        { "both on light squares", "4k3/8/8/8/8/8/8/1B2KB2 w - -", 622 },
        { "light and dark", "4k3/8/8/8/8/8/8/2B1KB2 w - -", 647 },
        { "black pair", "2b1kb2/8/8/8/8/8/8/4K3 b - -", 647 },
    };
    expectScores(std::begin(cases), std::end(cases));
}

TEST(Evaluate, RookFiles) {
    // m = 5 or 6; the rook is worth 500 - 8 on a1 before its file bonus.
    const ScoreCase cases[] = {
        { "no pawn on the file: +16", "4k3/8/8/8/8/8/8/R3K3 w - -", 508 },
        // The a7 pawn: -(100 + 0) + 20 (isolated) - 8 (passed on rank 7).
        { "only an enemy pawn on the file: +8", "4k3/p7/8/8/8/8/8/R3K3 w - -", 412 },
        // The a2 pawn: 100 + 0 - 20 + 8.
        { "an own pawn on the file: nothing", "4k3/8/8/8/8/8/P7/R3K3 w - -", 580 },
        { "black rook, no pawn", "r3k3/8/8/8/8/8/8/4K3 b - -", 508 },
    };
    expectScores(std::begin(cases), std::end(cases));
}

TEST(Evaluate, BlackPawnsReadTheTableByAHalfTurn) {
    // m = 73: kingPst1 e2 -25 and e8 -6; eight queens on the first rank, 7520 + 4. The black
    // pawn: -(100 + the entry at 63 - s) + 20 (isolated) - 16 (passed on rank 6). On c6 it reads
    // f3 (-1), on f6 it reads c3 (+1).
    const ScoreCase cases[] = {
        { "black pawn on c6", "4k3/8/2p5/8/8/8/4K3/QQQQQQQQ w - -", 7524 - 19 - 95 },
        { "black pawn on f6", "4k3/8/5p2/8/8/8/4K3/QQQQQQQQ w - -", 7524 - 19 - 97 },
    };
    expectScores(std::begin(cases), std::end(cases));
}

TEST(Evaluate, KingShelterWhileMuchMaterialIsLeft) {
    struct ShelterCase {
        const char* what;
        const char* fen;
        int         shelter;
    };
    const ShelterCase cases[] = {
        { "m = 36, king g1, pawns f2 g2 h2", "rr1q2k1/8/8/8/8/8/5PPP/R2Q2K1 w - -", 17 },
        { "m = 36, a rook on h1", "rr1q2k1/8/8/8/8/8/5PPP/3Q2KR w - -", 0 },
        { "m = 35", "rn1q2k1/p7/8/8/8/8/5PPP/R2Q2K1 w - -", 0 },
        { "m = 36, king e1", "rr1q2k1/8/8/8/8/8/5PPP/R2QK3 w - -", 0 },
        { "m = 36, pawns g2 h2", "rr1q2k1/8/8/8/8/8/P5PP/R2Q2K1 w - -", 12 },
        { "m = 36, pawn f2 only on the wing", "rr1q2k1/8/8/8/8/8/PP3P2/R2Q2K1 w - -", 5 },
        { "m = 36, queen side", "rr1q2k1/8/8/8/8/8/PPP5/1K1Q3R w - -", 17 },
        { "m = 36, black king g8, pawns f7 g7 h7", "r2q2k1/5ppp/8/8/8/8/8/RR1Q3K w - -", -17 },
    };
    for (const ShelterCase& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        const EvaluationTerms terms = evaluationTerms();
        EXPECT_EQ(terms.shelter, c.shelter) << c.what;
        // The term is part of the score evaluate returns.
        EXPECT_EQ(terms.total,
            terms.kings + terms.shelter + terms.pawns + terms.knights + terms.bishops + terms.rooks
                + terms.queens);
        EXPECT_EQ(evaluate(), terms.total) << c.what;
    }
}

TEST(Evaluate, ShelterAddsToTheWorkedOutScore) {
    // m = 36, bands: kingPst3, pawnPst3, rookPst2, queenPst2.
    //   kings: g1 -6 - g8 -6 = 0; shelter +17.
    //   pawns f2, g2, h2: 100 + 0 each; f2 and h2 have a neighbour, g2 both; the passed bonus
    //   8 each (rank 2, no black pawn): 324.
    //   white rook a1: 500 - 8 + 16; white queen d1: 940 + 1.
    //   black rooks a8, b8: -(500 + rookPst2 h1 -8 + 16) and -(500 + rookPst2 g1 -6 + 16);
    //   black queen d8: -(940 + queenPst2 e1 1).
    ASSERT_TRUE(setUp("rr1q2k1/8/8/8/8/8/5PPP/R2Q2K1 w - -"));
    EXPECT_EQ(evaluate(), 17 + 324 + 508 + 941 - 508 - 510 - 941);
}

TEST(Evaluate, PawnTableEntryHoldsTagAndScore) {
    ASSERT_TRUE(setUp("4k3/8/8/8/8/4P3/4P3/4K3 w - -"));
    const uint32_t index = pawnKey & (pawnHashSize - 1);
    EXPECT_EQ(pawnHashTable[index], 0u); // the set-up cleared the table
    EXPECT_EQ(evaluate(), 155);
    EXPECT_EQ(pawnHashTable[index], (pawnKey & 0xFFFC0000u) | uint32_t(155 + 8190));
    EXPECT_EQ(evaluate(), 155); // now from the entry
}

TEST(Evaluate, CachedPawnScoreKeepsTheBandItWasComputedIn) {
    // m = 73 with one white pawn on e4 and no black pawn: 100 + 12 (pawnPst1) - 20 (isolated)
    // + 24 (passed on rank 4) = 116. After Qxd5 Rxd5, m = 55 would read pawnPst3 (e4 20): 124.
    clearPawnHashTable();
    ASSERT_TRUE(setUp("rr1r2k1/nn6/bb6/3q4/4P3/BB6/NN6/RRRQ2K1 w - -"));
    ASSERT_EQ(materialTotal, 73);
    evaluate();
    EXPECT_EQ(evaluationTerms().pawns, 116);

    const Move queenTakes = makeMoveCode(59, 27, captureKind); // d1xd5
    const Move rookTakes  = makeMoveCode(3, 27, captureKind);  // d8xd5
    saveUndo();
    makeMove(queenTakes);
    ++currentPly;
    EXPECT_EQ(materialTotal, 64);
    EXPECT_EQ(evaluationTerms().pawns, 116); // pawnPst2 would give 118
    saveUndo();
    makeMove(rookTakes);
    ++currentPly;
    EXPECT_EQ(materialTotal, 55);
    EXPECT_EQ(evaluationTerms().pawns, 116);

    clearPawnHashTable();
    EXPECT_EQ(evaluationTerms().pawns, 124);

    --currentPly;
    unmakeMove(rookTakes);
    --currentPly;
    unmakeMove(queenTakes);
    EXPECT_STREQ(positionInconsistency(), "");
}

TEST(Evaluate, ClampedToTheEvaluationLimit) {
    // Nothing can check the black king behind its knight and pawns. Material above 127 reads the
    // first set of tables.
    const ScoreCase cases[] = {
        { "fifteen queens", "6nk/6pp/8/8/8/8/QQQQQQQQ/QQQQQQQK w - -", 8000 },
        { "fifteen queens, black to move", "6nk/6pp/8/8/8/8/QQQQQQQQ/QQQQQQQK b - -", -8000 },
        // 39 queens are worth more than a 16-bit sum can hold; the sum must not wrap.
        { "thirty-nine queens", "6nk/6pp/8/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQK w - -",
            8000 },
        { "thirty-nine black queens, white to move",
            "qqqqqqqk/qqqqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq/8/PP6/KN6 w - -", -8000 },
    };
    expectScores(std::begin(cases), std::end(cases));
}

// The position turned by a half turn with the colours swapped: the piece on s goes to 63 - s in
// the other colour, and the other side moves. Castling and en passant do not survive a half turn.
std::string halfTurn(const std::string& fen) {
    std::istringstream fields(fen);
    std::string        placement, side;
    fields >> placement >> side;
    char squares[64];
    int  s = 0;
    for (char c : placement) {
        if (c == '/') continue;
        if (std::isdigit(static_cast<unsigned char>(c)))
            for (int i = 0; i < c - '0'; ++i) squares[s++] = '.';
        else
            squares[s++] = c;
    }
    std::string out;
    for (int row = 0; row < 8; ++row) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            char c = squares[63 - (8 * row + file)];
            if (c == '.') {
                ++gap;
                continue;
            }
            if (gap) out += char('0' + gap), gap = 0;
            out += std::isupper(static_cast<unsigned char>(c))
                ? char(std::tolower(static_cast<unsigned char>(c)))
                : char(std::toupper(static_cast<unsigned char>(c)));
        }
        if (gap) out += char('0' + gap);
        if (row < 7) out += '/';
    }
    return out + (side == "w" ? " b - -" : " w - -");
}

TEST(Evaluate, HalfTurnWithColoursSwappedScoresTheSame) {
    ASSERT_EQ(halfTurn("4k3/8/8/8/8/8/4P3/R3K3 w - -"), "3k3r/3p4/8/8/8/8/8/3K4 b - -");
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
        // Castled kings behind their pawns, both wings.
        "2kr3r/pppq1ppp/8/8/8/8/PPPQ1PPP/2KR3R w - -",
        "r4rk1/pp3ppp/2n1bn2/q7/8/2N1BN2/PP3PPP/R2Q1RK1 b - -",
        // The c/f asymmetry of the first pawn table, both colours' pawns on it.
        "rnbqkbnr/pp1ppp1p/2p2p2/8/8/1P3PP1/P1PPP2P/RNBQKBNR w KQkq -",
        // Doubled, isolated and passed pawns; a lone bishop pair; rooks on open files.
        "4k3/1p4p1/1p6/3P4/8/2P2P2/2P5/4K3 b - -",
        "4k3/8/8/8/8/8/8/2B1KB2 b - -",
        "r3k3/p7/8/8/8/8/7P/4K2R w - -",
        // Every band edge of the tables.
        "2bqkbnr/1P6/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w - -",
        "2bqkbnr/1P6/ppppppp1/8/8/8/PPPPPPPP/RNBQKBNR w - -",
        "rr1q2k1/8/8/8/8/8/5PPP/R2Q2K1 w - -",
        "4k3/8/8/3p4/8/4N3/8/4K3 b - -",
        // More material than the tables cover.
        "6nk/6pp/8/8/8/8/QQQQQQQQ/QQQQQQQK w - -",
    };
    for (const char* fen : fens) {
        ASSERT_TRUE(setUp(fen)) << fen;
        const Score       original = evaluate();
        const std::string turned   = halfTurn(fen);
        ASSERT_TRUE(setUp(turned)) << turned;
        EXPECT_EQ(evaluate(), original) << fen << " turned " << turned;
    }
}

// The evaluation reads the pieces' material and squares from sums that makeMove keeps; the eval
// tool counts them piece by piece. Both must agree in every position the search reaches: here
// the test suites' positions and every position one legal move away, in both material sets (the
// suites hold opening, middle and end games).
TEST(Evaluate, KeptPieceSumsAgreeWithCountingThePieces) {
    const auto countedScore = [] {
        int total = evaluationTerms().total;
        total     = std::clamp(total, -evaluationLimit, evaluationLimit);
        return sideToMove == white ? total : -total;
    };
    int positions = 0;
    for (const char* suite : { "wac.epd", "bk.epd" }) {
        std::ifstream file(testDataPath(suite));
        ASSERT_TRUE(file) << suite;
        for (std::string line; std::getline(file, line);) {
            ASSERT_TRUE(setUp(line)) << line;
            EXPECT_EQ(evaluate(), countedScore()) << line;
            const std::vector<Move> moves = legalMoveList();
            saveUndo();
            for (const Move m : moves) {
                makeMove(m);
                ++currentPly;
                EXPECT_EQ(evaluate(), countedScore()) << line << " after " << moveText(m);
                EXPECT_STREQ(positionInconsistency(), "") << line << " after " << moveText(m);
                --currentPly;
                unmakeMove(m);
                ++positions;
            }
            EXPECT_EQ(evaluate(), countedScore()) << line << " after the moves were taken back";
        }
    }
    EXPECT_GT(positions, 5000); // both suites were read through
}

} // namespace
