// Draws by rule over gameHistory: the fifty-move rule and repetition (drawTest, inline, tests the
// material first).
#include "search/search.h"

bool drawnByHistory(int count) {
    const int reversible = historyTop->reversibleCount;
    if (reversible > 99) return true;
    // Same side to move only: every second record, as far back as the reversible stretch reaches.
    const uint64_t key   = historyTop->key;
    long           index = historyTop - gameHistory - 2;
    if (index < 0) return false;
    for (int t = gameHistory[index].reversibleCount; t >= 0 && index >= 0; t -= 2, index -= 2)
        if (gameHistory[index].key == key && --count == 0) return true;
    return false;
}

DrawRule drawRule(int count) {
    if (tooLittleMaterial()) return DrawRule::insufficientMaterial;
    if (historyTop->reversibleCount > 99) return DrawRule::fiftyMoves;
    return drawTest(count) ? DrawRule::repetition : DrawRule::none;
}

bool moveRepeats(Move move, int count) {
    if (moveKind(move) != quietKind) return false;
    const Square    from = moveFrom(move), to = moveTo(move);
    const PieceCode p           = board[from];
    HistoryRecord*  provisional = historyTop + 1;
    provisional->reversibleCount
        = p == whitePawn || p == blackPawn ? 0 : uint16_t(historyTop->reversibleCount + 1);
    provisional->key = hashKey ^ zobrist[p][from] ^ zobrist[p][to];
    historyTop       = provisional;
    const bool drawn = drawTest(count);
    historyTop       = provisional - 1;
    return drawn;
}
