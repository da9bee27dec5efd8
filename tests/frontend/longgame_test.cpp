// A game far longer than the history's 1,024 records, sent in force mode, then played on: every
// answer must be a legal move or a result the rules call for.
#include "frontend/frontend.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/support/engineprocess.h"
#include "tests/support/support.h"
#include "tools/tools.h"

#include <random>
#include <vector>

namespace {

bool isPawnStep(Move m) {
    const PieceCode p = board[moveFrom(m)];
    return (p == whitePawn || p == blackPawn)
        && (moveFrom(m) - moveTo(m) == 8 || moveTo(m) - moveFrom(m) == 8);
}

// A move that keeps the game going without ever taking material: quiet, giving no check, leaving
// the opponent a move. Mostly piece shuffles; a single pawn step when asked, which restarts the
// fifty-move count and makes every earlier position unreachable.
Move pickMove(std::mt19937& random, bool wantPawnStep) {
    const std::vector<Move> legal = legalMoveList();
    std::vector<Move>       steps, shuffles;
    for (Move m : legal) {
        if (moveKind(m) != quietKind) continue;
        const PieceCode piece = board[moveFrom(m)];
        const bool      step  = isPawnStep(m);
        if (!step && (piece == whitePawn || piece == blackPawn))
            continue; // double steps are saved up too
        saveUndo();
        makeMove(m);
        ++currentPly;
        CheckInfo info {};
        computeCheckInfo(info);
        const bool keepsGoing = !info.checkers && !legalMoveList().empty();
        --currentPly;
        unmakeMove(m);
        if (keepsGoing) (step ? steps : shuffles).push_back(m);
    }
    const std::vector<Move>& from = wantPawnStep && !steps.empty() ? steps
        : !shuffles.empty()                                        ? shuffles
                                                                   : steps;
    if (!from.empty()) return from[random() % from.size()];
    return legal.empty() ? 0 : legal[random() % legal.size()];
}

// The test's side in the played part: any legal move that does not repeat a position and leaves
// the engine a reply, so that the game goes on as long as the engine does not end it.
Move pickReply(std::mt19937& random) {
    const std::vector<Move> legal = legalMoveList();
    std::vector<Move>       fresh;
    for (Move m : legal) {
        saveUndo();
        makeMove(m);
        ++currentPly;
        if (!drawTest(1) && !legalMoveList().empty()) fresh.push_back(m);
        --currentPly;
        unmakeMove(m);
    }
    const std::vector<Move>& from = fresh.empty() ? legal : fresh;
    return from[random() % from.size()];
}

// A draw the rules give: threefold repetition, fifty moves, or material that cannot mate.
bool drawIsReal() { return drawTest(2); }

TEST(LongGame, FifteenHundredPliesInForceModeThenPlay) {
    ASSERT_TRUE(setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"));
    std::mt19937  random(20261215);
    EngineProcess engine;
    engine.send("xboard\nprotover 2\nnew\nforce\n");
    std::string moves;
    int         ply = 0;
    for (; ply < 1500; ++ply) {
        // The last move before "go" is a pawn step, so the engine starts from a
        // position that has not occurred before.
        const Move m = pickMove(random, ply % 53 == 0 || ply == 1499);
        ASSERT_NE(m, 0) << "the game ended by itself at ply " << ply;
        moves += moveText(m) + "\n";
        applyGameMove(m);
    }
    engine.send(moves);
    engine.send("level 0 1 0\ntime 100\notim 100\ngo\n");

    int answers = 0;
    for (int further = 0; further < 100; further += 2) {
        std::optional<std::string> line;
        do line = engine.readLine(20000);
        while (line && line->rfind("move ", 0) != 0 && (*line)[0] != '1' && (*line)[0] != '0'
            && line->find("llegal") == std::string::npos && line->rfind("Error", 0) != 0);
        ASSERT_TRUE(line.has_value()) << "no answer after ply " << ply;
        if (line->rfind("move ", 0) != 0) {
            // A result: only a mate or a draw that the rules really give.
            ASSERT_TRUE(
                line->find("Draw") != std::string::npos ? drawIsReal() : legalMoveList().empty())
                << *line << " after " << answers << " answers";
            break;
        }
        const Move answer = textToMove(line->substr(5).c_str());
        ASSERT_TRUE(isLegalMove(answer)) << *line << " at ply " << ply;
        applyGameMove(answer);
        ++ply, ++answers;
        // A move that ends the game is followed by its announcement.
        if (legalMoveList().empty()) {
            CheckInfo info {};
            computeCheckInfo(info);
            if (info.checkers) {
                EXPECT_EQ(engine.readLine(5000).value_or(""),
                    sideToMove == black ? "1-0 {Quelta mates 1}" : "0-1 {Quelta mates 1}");
            }
            break;
        }
        if (drawIsReal()) {
            EXPECT_EQ(engine.readLine(5000).value_or(""), "1/2-1/2 {Draw by ...(3)}");
            break;
        }
        const Move reply = pickReply(random);
        engine.send("time 100\notim 100\n" + moveText(reply) + "\n");
        applyGameMove(reply);
        ++ply;
    }
    EXPECT_GT(answers, 0);
    RecordProperty("engineMoves", answers);
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(10000), 0);
}

} // namespace
