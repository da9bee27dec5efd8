// The helper threads of a search (lazy SMP): a pool sized to searchThreads - 1 when a search
// begins, each helper running its own iterative deepening on the main thread's root and sharing
// what it finds through the table; and the hand-over of a thread's search state to another.
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

std::atomic<int>            searchThreads { 1 };
constinit thread_local bool helperThread = false;

namespace {

struct Helper {
    std::thread thread;
    // The helper's node count, set by the helper before the pool counts it as started.
    std::atomic<uint64_t>* nodes = nullptr;
    bool                   quit  = false; // under poolMutex
};

// The pool. Only a main search thread changes the list, between its searches; the helpers wait
// on poolChanged for the next search or their end.
std::mutex                           poolMutex;
std::condition_variable              poolChanged;
std::vector<std::unique_ptr<Helper>> helpers;
uint64_t                             searchesPosted = 0; // under poolMutex
size_t                               helpersBusy    = 0; // under poolMutex
// The root every helper starts from: written before a search is posted, read after.
SearchStart rootStart;

// A helper that has fallen behind the main thread skips to the main thread's iteration, or the one
// after it: the depths the main thread has finished are in the table already.
int mainIteration() { return searchProgress.depth.load(std::memory_order_relaxed); }

void helperIterations(int helperIndex) {
    PlyRecord& root = *currentPly;
    root.listEnd    = nullptr;
    deepestPly      = currentPly;
    searchNodeStop  = searchNodeLimit ? searchNodeLimit : UINT64_MAX;
    computeCheckInfo(root.check);
    int alpha = -mateScore, beta = mateInOne;
    // A helper is not bound by the search's depth limit: once past it, it keeps deepening until the
    // main thread ends the search, rather than idling through the main thread's last iteration,
    // the longest of all, and what it stores serves that iteration.
    // Every other helper starts one deeper, so that the helpers run ahead of the main thread by
    // turns instead of all searching what it searches.
    for (iterationDepth = firstIteration + helperIndex % 2; iterationDepth <= deepestIteration;
         iterationDepth = std::max(iterationDepth + 1, mainIteration() + helperIndex % 2)) {
        int v = rootSearch(alpha, beta);
        if (searchStopped()) return;
        if (v <= alpha || v >= beta) {
            v = rootSearch(-mateScore, mateInOne);
            if (searchStopped()) return;
        }
        alpha = v - aspirationWindow, beta = v + aspirationWindow;
    }
}

void helperMain(Helper* self, int helperIndex, uint64_t searchesSeen) {
    helperThread = true;
    std::unique_lock<std::mutex> lock(poolMutex);
    self->nodes = &searchNodes;
    poolChanged.notify_all();
    for (;;) {
        poolChanged.wait(lock, [&] { return self->quit || searchesPosted != searchesSeen; });
        if (self->quit) return;
        searchesSeen = searchesPosted;
        lock.unlock();
        loadSearchStart(rootStart);
        catchUpPawnHashTable();
        helperIterations(helperIndex);
        lock.lock();
        if (--helpersBusy == 0) poolChanged.notify_all();
    }
}

void resizePool(size_t count) {
    while (helpers.size() > count) {
        Helper& last = *helpers.back();
        {
            std::lock_guard<std::mutex> lock(poolMutex);
            last.quit = true;
        }
        poolChanged.notify_all();
        last.thread.join();
        helpers.pop_back();
    }
    while (helpers.size() < count) {
        auto                         helper = std::make_unique<Helper>();
        std::unique_lock<std::mutex> lock(poolMutex);
        helper->thread
            = std::thread(helperMain, helper.get(), int(helpers.size()) + 1, searchesPosted);
        poolChanged.wait(lock, [&] { return helper->nodes != nullptr; });
        helpers.push_back(std::move(helper));
    }
}

// Ends the helpers at the program's end, should the pool outlive its last search; a helper still
// searching is told to stop first.
struct PoolEnd {
    ~PoolEnd() {
        stopSearch = true;
        resizePool(0);
    }
} poolEnd;

} // namespace

uint64_t helperNodes() {
    uint64_t total = 0;
    for (const auto& helper : helpers) total += helper->nodes->load(std::memory_order_relaxed);
    return total;
}

bool helpersSearching() {
    std::lock_guard<std::mutex> lock(poolMutex);
    return helpersBusy > 0;
}

void endHelperThreads() { resizePool(0); }

Move searchOnAllThreads() {
    catchUpPawnHashTable();
    const int threads = std::clamp(searchThreads.load(), 1, maxSearchThreads);
    resizePool(size_t(threads - 1));
    if (helpers.empty()) return iterativeDeepening();

    // 1. The helpers take up this thread's root; a node limit is shared out among the threads.
    saveSearchStart(rootStart);
    const uint64_t nodeLimit = searchNodeLimit;
    if (nodeLimit) searchNodeLimit = std::max<uint64_t>(1, nodeLimit / uint64_t(threads));
    for (const auto& helper : helpers) helper->nodes->store(0);
    // The helpers follow the main thread's iterations from the first; not the last search's.
    searchProgress.depth.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        ++searchesPosted;
        helpersBusy = helpers.size();
    }
    poolChanged.notify_all();

    // 2. The main search, which decides when the helpers stop: whatever ends it ends theirs.
    const Move move = iterativeDeepening();
    stopSearch      = true;
    {
        std::unique_lock<std::mutex> lock(poolMutex);
        poolChanged.wait(lock, [] { return helpersBusy == 0; });
    }
    searchNodeLimit = nodeLimit;
    searchNodes.store(searchNodes.load() + helperNodes());
    return move;
}

void saveSearchStart(SearchStart& start) {
    savePosition(start.position);
    std::memcpy(start.history, historyTable, sizeof historyTable);
    for (int i = 0; i < plyStackSize; ++i)
        start.killers[i][0] = plyStack[i].killer1, start.killers[i][1] = plyStack[i].killer2;
}

void loadSearchStart(const SearchStart& start) {
    loadPosition(start.position);
    std::memcpy(historyTable, start.history, sizeof historyTable);
    for (int i = 0; i < plyStackSize; ++i)
        plyStack[i].killer1 = start.killers[i][0], plyStack[i].killer2 = start.killers[i][1];
}

SearchOutcomePlaces searchOutcomePlaces() {
    return { &moveStack[0], &searchNodes, historyTable, plyStack };
}

void handBackSearch(const SearchOutcomePlaces& to, uint64_t nodesSearched) {
    *to.result = moveStack[0];
    to.nodes->store(to.nodes->load() + nodesSearched);
    std::memcpy(to.history, historyTable, sizeof historyTable);
    for (int i = 0; i < plyStackSize; ++i)
        to.plies[i].killer1 = plyStack[i].killer1, to.plies[i].killer2 = plyStack[i].killer2;
}
