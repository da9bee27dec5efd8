// Move selection shared by the root and the alpha-beta search: score order, then, once only quiet
// moves remain, history order for good. Private to this folder.
#pragma once

#include "movegen/movegen.h"
#include "search/search.h"

#include <algorithm>
#include <cstdint>
#include <utility>

// The hash move above every generator score. The killers come after the captures and queen
// promotions scored above them and before everything else.
constexpr int16_t hashMoveScore = 30000;
constexpr int16_t killer1Score  = -9998;
constexpr int16_t killer2Score  = -9999;
// Below the captures worth trying first, only quiet moves and losing captures remain: from
// there on the history counters order the moves.
constexpr int16_t historyOrderBelow = quiescenceScoreFloor;
// Added to a score below historyOrderBelow, it keeps the history key positive and the generators'
// small distinctions among quiet moves (castling, under-promotions) as a bias.
constexpr int historyKeyOffset = 33000;

// Hash move first, captures and queen promotions next, then the two killers. Every entry is
// rewritten, the hash move's test last so that it wins over a killer that is the same move: a
// loop without branches, which the compiler runs on several entries at once.
inline void boostOrdering(MoveEntry* first, MoveEntry* end, const PlyRecord& ply) {
    const Move hash = ply.hashMove, k1 = ply.killer1, k2 = ply.killer2;
    for (MoveEntry* e = first; e != end; ++e) {
        const Move m = e->move;
        int16_t    s = e->score;
        s            = m == k2 ? killer2Score : s;
        s            = m == k1 ? killer1Score : s;
        s            = m == hash ? hashMoveScore : s;
        e->score     = s;
    }
}

struct MoveSelector {
    MoveEntry* cursor;
    MoveEntry* end;
    MoveEntry* switchedAt = nullptr; // where history order began; null while in score order
    // In history order: the largest key among the moves not yet tried, and how many of them still
    // hold it (0 when that is not known).
    uint32_t top       = 0;
    int      topLeft   = 0;
    int      lastFound = 0; // where the last move holding top stood

    // Moves the next entry to search to the cursor and returns it.
    MoveEntry* next(PlyRecord& ply) {
        if (!switchedAt) {
            // The earliest of the highest scores: the highest first, then where it stands, each a
            // loop the compiler runs on several entries at once or ends without a wrong guess.
            int16_t high = cursor->score;
            for (const MoveEntry* e = cursor + 1; e != end; ++e) high = std::max(high, e->score);
            MoveEntry* best = cursor;
            while (best->score != high) ++best;
            std::swap(*best, *cursor);
            if (high >= historyOrderBelow) return cursor;
            // Only quiet moves and losing captures remain: order them by history from here on.
            switchedAt       = cursor;
            const int32_t* h = historyTable[sideToMove];
            uint32_t*      k = ply.orderKeys;
            for (MoveEntry* e = cursor; e != end; ++e)
                *k++ = uint32_t(h[historyIndex(e->move)]) + uint32_t(historyKeyOffset + e->score);
            ttPrefetchChildren(cursor, end);
        }
        uint32_t* keys  = ply.orderKeys;
        const int here  = int(cursor - switchedAt);
        const int count = int(end - switchedAt);
        // The earliest of the largest keys. The keys stay as they are, so the largest is looked
        // for again only once every move holding it has been tried. Before that, the next move
        // holding it stands after the last one found: everything between the cursor and that one
        // held a smaller key, and the swap only put a smaller key in its place.
        int at;
        if (topLeft == 0) {
            top = keys[here];
            for (int i = here + 1; i < count; ++i) top = std::max(top, keys[i]);
            at = here;
            while (keys[at] != top) ++at;
            for (int i = at; i < count; ++i) topLeft += keys[i] == top;
        } else {
            at = lastFound + 1;
            while (keys[at] != top) ++at;
        }
        --topLeft;
        lastFound = at;
        std::swap(keys[at], keys[here]);
        std::swap(switchedAt[at], *cursor);
        return cursor;
    }
};

// A cut-off: quiet moves and castling become killers; every cut-off move earns history.
inline void rewardCutoff(PlyRecord& ply, Move move, int depth) {
    const MoveKind kind = moveKind(move);
    if ((kind == quietKind || isCastling(kind)) && move != ply.killer1) {
        ply.killer2 = ply.killer1;
        ply.killer1 = move;
    }
    // Saturate: the "test" command may search for hours, and the counter must not wrap.
    int32_t&      counter = historyTable[sideToMove][historyIndex(move)];
    const int64_t raised  = int64_t(counter) + int64_t(depth) * depth;
    counter               = raised > INT32_MAX ? INT32_MAX : int32_t(raised);
}
