// Set-up texts with EPD operations, read under the standard rules and under Chess960's: whatever is
// accepted must be a position the generators, make and unmake can work on.
#include "fuzz/fuzz.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

void walkTwoPlies(const std::string& text) {
    currentPly = plyStack;
    if (!setPosition(text.c_str(), false)) return;
    requireConsistentPosition();
    if (!positionIsSound()) __builtin_trap();
    // Two plies of every legal line, checking that each unmake restores the board.
    CheckInfo info {};
    computeCheckInfo(info);
    MoveEntry* const end  = generateFor(allMovesGenerator, moveStack, info);
    const Color      side = Color(sideToMove);
    saveUndo();
    for (MoveEntry* e = moveStack; e != end; ++e) {
        makeMove(e->move);
        if (!leftInCheck(e->move, side)) {
            requireConsistentPosition();
            ++currentPly;
            CheckInfo childInfo {};
            computeCheckInfo(childInfo);
            MoveEntry* const childEnd  = generateFor(capturesGenerator, end, childInfo);
            const Color      childSide = Color(sideToMove);
            saveUndo();
            for (MoveEntry* c = end; c != childEnd; ++c) {
                makeMove(c->move);
                if (!leftInCheck(c->move, childSide)) requireConsistentPosition();
                unmakeMove(c->move);
            }
            --currentPly;
        }
        unmakeMove(e->move);
    }
    requireConsistentPosition();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    const std::string text = inputText(data, size, 300);
    for (const bool rules960 : { false, true }) {
        setChess960(rules960, CastlingNotation::kingTakesRook);
        walkTwoPlies(text);
    }
    setChess960(false, CastlingNotation::kingSteps);
    return 0;
}
