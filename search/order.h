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

// Hash move first, captures and queen promotions next, then the two killers.
inline void boostOrdering(MoveEntry* first, MoveEntry* end, const PlyRecord& ply) {
    for (MoveEntry* e = first; e != end; ++e) {
        if (e->move == ply.hashMove)
            e->score = hashMoveScore;
        else if (e->move == ply.killer1)
            e->score = killer1Score;
        else if (e->move == ply.killer2)
            e->score = killer2Score;
    }
}

struct MoveSelector {
    MoveEntry* cursor;
    MoveEntry* end;
    MoveEntry* switchedAt = nullptr; // where history order began; null while in score order
    // In history order: the largest key among the moves not yet tried, and how many of them still
    // hold it (0 when that is not known).
    uint32_t top     = 0;
    int      topLeft = 0;

    // Moves the next entry to search to the cursor and returns it.
    MoveEntry* next(PlyRecord& ply) {
        if (!switchedAt) {
            MoveEntry* best = cursor;
            for (MoveEntry* e = cursor + 1; e != end; ++e)
                if (e->score > best->score) best = e;
            std::swap(*best, *cursor);
            if (cursor->score >= historyOrderBelow) return cursor;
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
        // for again only once every move holding it has been tried; the loops over the range run
        // on several keys at once.
        if (topLeft == 0) {
            top = keys[here];
            for (int i = here + 1; i < count; ++i) top = std::max(top, keys[i]);
            for (int i = here; i < count; ++i) topLeft += keys[i] == top;
        }
        --topLeft;
        int bestKey = here;
        while (keys[bestKey] != top) ++bestKey;
        std::swap(keys[bestKey], keys[here]);
        std::swap(switchedAt[bestKey], *cursor);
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
