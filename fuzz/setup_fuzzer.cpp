// Set-up texts with EPD operations: whatever is accepted must be a position the generators, make
// and unmake can work on.
#include "fuzz/fuzz.h"
#include "movegen/movegen.h"
#include "search/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    const std::string text = inputText(data, size, 300);
    currentPly             = plyStack;
    if (!setPosition(text.c_str(), false)) return 0;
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
    return 0;
}
