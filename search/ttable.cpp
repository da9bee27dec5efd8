// The transposition table: one static array for the life of the program, two slots a bucket:
// the first keeps the deeper result, the second takes whatever the first refuses.
#include "search/search.h"

#include <cstring>
#include <sys/mman.h>

alignas(ttAlignment) HashEntry transpositionTable[ttBucketCount][2];
uint16_t ttAge = 1;

namespace {

// The key has no side-to-move term; the bucket index supplies it.
inline HashEntry* bucket() {
    return transpositionTable[(uint32_t(hashKey) & 0xFFFFF) + (uint32_t(sideToMove) << 20)];
}

// Bits 0-19 of the key's low half are implied by the bucket, so the rest is compared here.
inline bool matches(const HashEntry& e) {
    return e.keyHigh == uint32_t(hashKey >> 32)
        && (e.keyAndMove >> 20) == (uint32_t(hashKey) >> 20);
}

inline uint32_t packData(int depth, Bound bound, int score) {
    return uint32_t(depth & 0x7F) | uint32_t(bound) << 7 | uint32_t(ttAge & 0x1FF) << 9
        | uint32_t(score + 8190) << 18;
}

inline void writeEntry(HashEntry& e, int depth, Bound bound, Move move, int score) {
    e.keyAndMove = (uint32_t(hashKey) & 0xFFFF0000u) | move;
    e.keyHigh    = uint32_t(hashKey >> 32);
    e.data       = packData(depth, bound, score);
}

} // namespace

HashEntry* ttProbe() {
    HashEntry* slots = bucket();
    if (matches(slots[0])) return &slots[0];
    if (matches(slots[1])) return &slots[1];
    return nullptr;
}

bool nodeProbe(int depth, int& alpha, int& beta) {
    PlyRecord&       ply   = *currentPly;
    const HashEntry* entry = ttProbe();
    if (!entry) {
        ply.hashMove = 0;
        return false;
    }
    ply.hashMove = entryMove(*entry);
    // A book entry's depth, bound and score are whatever its slot held before: only its move
    // counts.
    if (entryAge(*entry) == 0 || entryDepth(*entry) < depth) return false;
    const int score = entryScore(*entry);
    ply.hashScore   = Score(score);
    switch (entryBound(*entry)) {
        case exactBound:
            return true;
        case lowerBound:
            if (score >= beta) return true;
            if (score > alpha) alpha = score;
            return false;
        default:
            if (score <= alpha) return true;
            if (score < beta) beta = score;
            return false;
    }
}

void ttStore(int depth, Bound bound, Move move, int score) {
    HashEntry* slots     = bucket();
    HashEntry& first     = slots[0];
    const bool preferred = bound == exactBound && entryBound(first) != exactBound;
    if (matches(first)) {
        if (depth > entryDepth(first) || (depth == entryDepth(first) && preferred))
            first.data       = packData(depth, bound, score),
            first.keyAndMove = (first.keyAndMove & 0xFFFF0000u) | move;
        return;
    }
    const int16_t t = int16_t(depth + ttAge - entryAge(first) - entryDepth(first));
    writeEntry(t > 0 || (t == 0 && preferred) ? first : slots[1], depth, bound, move, score);
}

void ttStoreBookMove(Move move) {
    HashEntry& first = bucket()[0];
    first.keyAndMove = (uint32_t(hashKey) & 0xFFFF0000u) | move;
    first.keyHigh    = uint32_t(hashKey >> 32);
    first.data &= ~(uint32_t(0x1FF) << 9);
}

void ttClear() {
    // Only a hint: without huge pages the table works the same, a little slower.
    static const bool hinted
        = madvise(transpositionTable, sizeof transpositionTable, MADV_HUGEPAGE) == 0;
    (void)hinted;
    std::memset(transpositionTable, 0, sizeof transpositionTable);
}
