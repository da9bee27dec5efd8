// exchangeScore by hand: the swap list, the early ends, the x-rays behind the mover and the
// piece-square shift. The piece-square value of a piece is read at the square itself, for either
// colour, from the table its kind uses at the position's materialTotal; each case names that
// table in its expected value.
#include "eval/eval.h"
#include "tests/movegen/listing.h"
#include "tests/support/support.h"

#include <fstream>
#include <sstream>

namespace {

struct ExchangeCase {
    const char* what;
    const char* fen;
    const char* move; // from and to squares
    int         expected;
};

int16_t exchangeOf(const char* move) {
    const Square from = squareAt(move), to = squareAt(move + 2);
    return exchangeScore(board[from], from, to, rooksAndQueens(), bishopsAndQueens());
}

Square sq(const char* name) { return squareAt(name); }

TEST(ExchangeScore, MatchesHandWorkedExchanges) {
    const ExchangeCase cases[] = {
        // m = 4: knights read knightPst2, pawns pawnPst4. No recapture: the victim's value plus
        // the mover's change and the victim's square value.
        { "knight x undefended pawn", "4k3/8/8/3p4/8/4N3/8/4K3 w - -", "e3d5",
            100 - knightPst2[sq("e3")] + knightPst2[sq("d5")] + pawnPst4[sq("d5")] - 9500 },
        // gain[1] = 310 - 100 = 210 and 210 - 100 > 50 for the recapturing side: 50 - 210 - 30000.
        { "knight x pawn defended by a pawn", "4k3/8/2p5/3p4/8/4N3/8/4K3 w - -", "e3d5",
            -30160 - knightPst2[sq("e3")] + knightPst2[sq("d5")] },
        // m = 15: rookPst2. gain[1] = 400, not 50 above the queen; backed up to -400.
        { "rook x pawn defended only by a queen", "3qk3/8/8/8/R2p4/8/8/4K3 w - -", "a4d4",
            -30400 - rookPst2[sq("a4")] + rookPst2[sq("d4")] },
        // m = 9: rookPst2. gain[1] = 500 - 310 = 190, 190 - 100 > 50: 50 - 190 - 30000.
        { "rook x knight defended by a pawn", "4k3/8/2p5/3n4/8/8/8/3RK3 w - -", "d1d5",
            -30140 - rookPst2[sq("d1")] + rookPst2[sq("d5")] },
        // m = 24: queenPst2, rookPst2. The d1 rook behind the queen joins: gains 500, 440, 60,
        // backed up to 60; the victim's square value is added for a winning result.
        { "queen x rook defended by a rook, own rook behind the queen",
            "3r1k2/8/8/3r4/8/8/3Q4/3RK3 w - -", "d2d5",
            60 - queenPst2[sq("d2")] + queenPst2[sq("d5")] + rookPst2[sq("d5")] - 9500 },
        // m = 16: rookPst2, pawnPst3. R x p, Q x R, P x Q: gain[2] = 540 and 540 - 100 > 50 for
        // the mover's side, so the exchange ends early with gain[0].
        { "rook x pawn, queen retakes, pawn retakes the queen", "3qk3/8/8/8/R2p4/4P3/8/4K3 w - -",
            "a4d4", 100 - rookPst2[sq("a4")] + rookPst2[sq("d4")] + pawnPst3[sq("d4")] - 9500 },
        { "king x pawn defended by a pawn", "4k3/8/8/8/8/2p5/3p4/4K3 w - -", "e1d2", -32767 },
        // m = 3: kingPst4, knightPst2.
        { "king x undefended knight", "4k3/8/8/8/8/8/3n4/4K3 w - -", "e1d2",
            310 - kingPst4[sq("e1")] + kingPst4[sq("d2")] + knightPst2[sq("d2")] - 9500 },
        // m = 1: the pawn stands on b8 as a queen worth 800 more: pawnPst4, queenPst2.
        { "pawn to the last rank, unattacked", "4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8",
            800 + queenPst2[sq("b8")] - pawnPst4[sq("b7")] - 9500 },
        // m = 71 still reads the first set, m = 70 the second.
        { "pawn to the last rank at m = 71", "2bqkbnr/1P6/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w - -",
            "b7b8", 800 + queenPst1[sq("b8")] - pawnPst1[sq("b7")] - 9500 },
        { "pawn to the last rank at m = 70", "2bqkbnr/1P6/ppppppp1/8/8/8/PPPPPPPP/RNBQKBNR w - -",
            "b7b8", 800 + queenPst2[sq("b8")] - pawnPst2[sq("b7")] - 9500 },
        // Black: m = 4, the tables are read at the square itself for black too (no turn).
        { "black knight x undefended pawn", "4k3/8/8/8/8/3n4/1P6/7K b - -", "d3b2",
            100 - knightPst2[sq("d3")] + knightPst2[sq("b2")] + pawnPst4[sq("b2")] - 9500 },
        // Black promotes on g1: m = 1, pawnPst4 g2 0, queenPst2 g1 -3, read at the squares
        // themselves.
        { "black pawn to the last rank, unattacked", "4k3/8/8/8/8/8/6p1/K7 b - -", "g2g1",
            800 + queenPst2[sq("g1")] - pawnPst4[sq("g2")] - 9500 },
        // The queen moves along a diagonal; the d1 rook, where a1's rank meets d4's file, joins as
        // an attacker although the d2 pawn stands between it and d4. m = 25: queenPst2, rookPst2.
        // Gains 500, 440, 60, backed up to 60.
        { "queen on a diagonal finds the rook form first", "3rk3/8/8/8/3r4/8/3P4/Q2RK3 w - -",
            "a1d4", 60 - queenPst2[sq("a1")] + queenPst2[sq("d4")] + rookPst2[sq("d4")] - 9500 },
    };
    for (const ExchangeCase& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        const PositionState before = PositionState::capture();
        EXPECT_EQ(exchangeOf(c.move), c.expected) << c.what << ": " << c.fen;
        EXPECT_TRUE(PositionState::capture() == before) << c.what;
    }
}

TEST(ExchangeScore, HandValuesOfTheTableTerms) {
    // The same cases with the table values spelled out, so a wrong table cannot hide behind the
    // expression above: knightPst2 e3 9, d5 13; pawnPst4 d5 26; rookPst2 a4 -4, d4 3, d5 4,
    // d1 1; queenPst2 d2 0, d5 7, b8 2; pawnPst4 b7 46.
    struct Literal {
        const char* fen;
        const char* move;
        int         expected;
    };
    const Literal cases[] = {
        { "4k3/8/8/3p4/8/4N3/8/4K3 w - -", "e3d5", -9370 },
        { "4k3/8/2p5/3p4/8/4N3/8/4K3 w - -", "e3d5", -30156 },
        { "3qk3/8/8/8/R2p4/8/8/4K3 w - -", "a4d4", -30393 },
        { "4k3/8/2p5/3n4/8/8/8/3RK3 w - -", "d1d5", -30137 },
        { "3r1k2/8/8/3r4/8/8/3Q4/3RK3 w - -", "d2d5", -9429 },
        { "4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8", -8744 },
    };
    for (const Literal& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        EXPECT_EQ(exchangeOf(c.move), c.expected) << c.fen << " " << c.move;
    }
}

// Every capture of the position and every pawn step onto the last rank, each scored both ways;
// then, depth - 1 plies further, the same in each position a legal move leads to. Counts the
// moves whose square an enemy pawn or knight guards.
void expectShortcutAsInFull(int depth, int& guarded) {
    MoveEntry list[maxMovesPerPosition];
    CheckInfo info {};
    computeCheckInfo(info);
    const MoveEntry* const end   = generateFor(allMovesGenerator, list, info);
    const Color            enemy = 1 - Color(sideToMove);
    for (const MoveEntry* e = list; e != end; ++e) {
        const Square   from = moveFrom(e->move), to = moveTo(e->move);
        const MoveKind kind = moveKind(e->move);
        if (kind != captureKind && kind != promoteQueenKind && kind != capturePromoteQueenKind)
            continue;
        const Bitboard rooksQueens = rooksAndQueens(), bishopsQueens = bishopsAndQueens();
        ASSERT_EQ(exchangeScore(board[from], from, to, rooksQueens, bishopsQueens),
            exchangeInFull(board[from], from, to, rooksQueens, bishopsQueens))
            << moveText(e->move) << " in " << positionFen();
        const Bitboard pawnGuards = pieceBB[pieceCode(pawnKind, enemy)]
            & (enemy == white ? blackPawnAttacks[to] : whitePawnAttacks[to]);
        if (pawnGuards || (knightAttacks[to] & pieceBB[pieceCode(knightKind, enemy)])) ++guarded;
    }
    if (depth <= 1) return;
    const Color side = Color(sideToMove);
    saveUndo();
    for (const MoveEntry* e = list; e != end && !testing::Test::HasFatalFailure(); ++e) {
        makeMove(e->move);
        ++currentPly;
        if (!leftInCheck(e->move, side)) expectShortcutAsInFull(depth - 1, guarded);
        --currentPly;
        unmakeMove(e->move);
    }
}

// The test suites' middlegames and the perft positions, with every piece kind capturing into
// squares guarded by pawns, knights, sliders behind sliders and kings, promotions among them.
TEST(ExchangeScore, ShortcutAnswersAsTheExchangeInFull) {
    int guarded = 0;
    for (const char* name : { "wac.epd", "bk.epd", "perft.epd" }) {
        std::ifstream file(testDataPath(name));
        ASSERT_TRUE(file) << name;
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream fields(line.substr(0, line.find(';')));
            std::string        placement, side, castling, ep;
            if (!(fields >> placement >> side >> castling >> ep)) continue;
            const std::string fen = placement + " " + side + " " + castling + " " + ep;
            ASSERT_TRUE(setUp(fen)) << fen;
            currentPly = plyStack;
            expectShortcutAsInFull(2, guarded);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(guarded, 1000) << "the positions hardly reach the shortcut";
}

} // namespace
