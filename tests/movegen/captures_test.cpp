// The quiescence generator: every pawn capture and promotion capture, queen promotions by a step
// that the exchange does not judge losing, and piece captures scored -10000 or more. Expected
// scores are worked out from the exchange rules and the piece-square tables of the material band.
#include "tests/movegen/listing.h"
#include "tests/support/support.h"

#include <algorithm>

namespace {

struct CapturesCase {
    const char* what;
    const char* fen;
    Listing     expected;
};

// clang-format off
const CapturesCase capturesCases[] = {
    { "queen x pawn defended by a pawn is dropped (exchange -30790 + delta)",
      "4k3/8/2p5/3p4/8/8/8/3QK3 w - -", {} },
    // m = 10: queenPst2 d1 1, d5 7; the pawn on d5 read at d5 in pawnPst4: 26.
    // 100 + (7 - 1) + 26 - 9500.
    { "queen x undefended pawn is kept",
      "4k3/8/8/3p4/8/8/8/3QK3 w - -", { "d1d5 -9368" } },
    // Pawn captures come first; the knight's capture of the queen-defended c6 pawn loses 210 and
    // is dropped.
    { "pawn x defended queen first, then the knight's winning capture",
      "4k3/8/2p5/3q4/1N2P3/8/8/4K3 w - -", { "e4d5 -8660", "b4d5 -8870" } },
    { "bishop x defended knight by value", "4k3/8/2p5/3n4/8/8/6B1/4K3 w - -", { "g2d5 -9505" } },
    { "bishop x undefended knight by value", "4k3/8/8/3n4/8/8/6B1/4K3 w - -", { "g2d5 -9505" } },
    // m = 1: pawnPst4 b7 46, queenPst2 b8 2: 800 + 2 - 46 - 9500; no under-promotion by a step.
    { "queen promotion onto a quiet square", "4k3/1P6/8/8/8/8/8/4K3 w - -", { "b7b8q -8744" } },
    // m = 1: pawnPst4 g2 0, queenPst2 g1 -3.
    { "black queen promotion onto a quiet square", "4k3/8/8/8/8/8/6p1/K7 b - -", { "g2g1q -8703" } },
    { "queen promotion onto a square the rook on h8 takes back (-140)",
      "7r/1P5k/8/8/8/8/8/4K3 w - -", {} },
    { "a rook behind the pawn on its file does not defend the promotion square",
      "7r/1P5k/8/8/8/8/8/1R2K3 w - -", {} },
    // The a8 rook retakes: gains 800, 140, 360; backed up to 360. m = 11: 360 + 2 - 46 - 9500.
    // Then the rooks' even trade along the eighth rank, by value.
    { "queen promotion defended by a rook on a8",
      "R6r/1P5k/8/8/8/8/8/4K3 w - -", { "b7b8q -9184", "a8h8 -9500" } },
    // The step to b8 is attacked by the a8 rook and dropped; all four capture promotions stay.
    { "capture promotion gives four entries",
      "r3k3/1P6/8/8/8/8/8/4K3 w - -", { "b7a8q -8901", "b7a8n -29505", "b7a8r -29525", "b7a8b -29550" } },
    { "every pawn capture, en passant first in its direction",
      "4k3/8/1n3n2/2PpP1P1/8/8/8/4K3 w - d6",
      { "e5d6 -9500", "g5f6 -9290", "c5b6 -9290", "c5d6 -9500", "e5f6 -9290" } },
    // m = 3: kingPst4 e1 -4, d2 0; knightPst2 d2 2: 310 + 4 + 2 - 9500.
    { "king x undefended knight", "4k3/8/8/8/8/8/3n4/4K3 w - -", { "e1d2 -9184" } },
    { "king x knight defended by a pawn (-32767)", "4k3/8/8/8/8/2p5/3n4/4K3 w - -", {} },
    { "no capture, no promotion", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {} },
    // Black: the pawn x queen by value, the knight x undefended pawn by exchange. m = 14:
    // knightPst2 a6 -4 and c5 9; the c5 pawn read at c5 in pawnPst4: 24. 100 + 13 + 24 - 9500.
    { "black captures",
      "7k/8/n7/2Pp4/4Q3/8/8/4K3 b - -", { "d5e4 -8660", "a6c5 -9363" } },
};
// clang-format on

TEST(GenerateCaptures, MatchesTheWorkedOutLists) {
    for (const CapturesCase& c : capturesCases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        EXPECT_EQ(capturesListing(), c.expected) << c.what << ": " << c.fen;
    }
}

TEST(GenerateCaptures, KeepsEveryCaptureOfTheAllMovesListThatScoresHighEnough) {
    // In a busy position the quiescence list is the all-moves list's pawn captures, promotion
    // captures and piece captures at -10000 or more, with the same scores.
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -",
    };
    for (const char* fen : fens) {
        ASSERT_TRUE(setUp(fen)) << fen;
        MoveEntry        all[maxMovesPerPosition];
        MoveEntry* const allEnd = generateMoves(all);
        Listing          expected;
        for (const MoveEntry* e = all; e != allEnd; ++e) {
            const MoveKind kind        = moveKind(e->move);
            const bool     pawnCapture = kind == enPassantKind
                || (kind >= capturePromoteQueenKind && kind <= 11)
                || (kind == captureKind && kindOf(board[moveFrom(e->move)]) == pawnKind);
            const bool pieceCapture = kind == captureKind && !pawnCapture;
            if (pawnCapture || (pieceCapture && e->score >= -10000))
                expected.push_back(moveText(e->move) + " " + std::to_string(e->score));
        }
        Listing captures = capturesListing();
        // Queen promotions by a step are the quiescence list's own; leave them out here.
        std::erase_if(captures,
            [](const std::string& s) { return s.size() > 4 && s[4] == 'q' && s[0] == s[2]; });
        std::sort(expected.begin(), expected.end());
        std::sort(captures.begin(), captures.end());
        EXPECT_EQ(captures, expected) << fen;
    }
}

} // namespace
