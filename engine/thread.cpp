// The engine thread: its idle loop, the start and stop hand-shakes, and the one wait in which the
// command thread sees both the search's end and the interface's input.
#include "engine/engine.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

std::atomic<uint32_t>   engineState { waitState };
std::thread             engineThread;
std::atomic<void (*)()> engineThreadPause { nullptr };

namespace {

// The hand-over. engineState holds the job posted for the engine thread; `searching` is true from
// the moment a search is posted until the thread has finished it, so "not searching" means "idle".
std::mutex              handOverMutex;
std::condition_variable handOverChanged;
bool                    jobPosted  = false; // engineState holds a job the thread has not taken
bool                    searching  = false;
bool                    inputWaits = false; // wakeCommandThread since the last wait

// The poster's search state, which the engine thread takes up with the job, and the places where
// it hands the outcome back. Written by startSearch before the job is posted.
SearchStart         postedStart;
SearchOutcomePlaces posterPlaces;

// The search proper, on the engine thread's own position and stacks.
void runPostedSearch() {
    loadSearchStart(postedStart);
    const uint64_t nodesBefore = searchNodes;
    searchOnAllThreads();
    handBackSearch(posterPlaces, searchNodes - nodesBefore);
}

void engineThreadMain() {
    std::unique_lock<std::mutex> lock(handOverMutex);
    for (;;) {
        if (void (*pause)() = engineThreadPause.load()) {
            lock.unlock();
            pause();
            lock.lock();
        }
        handOverChanged.wait(lock, [] { return jobPosted; });
        jobPosted = false;
        // Taking the job is the acknowledgement the poster waits for.
        handOverChanged.notify_all();
        if (engineState.load() == quitState) break;
        if (engineState.load() != thinkState) continue;
        lock.unlock();
        runPostedSearch();
        lock.lock();
        searching   = false;
        engineState = waitState;
        handOverChanged.notify_all();
    }
}

// Posts a job and returns once the engine thread has taken it up.
void postJob(EngineState job) {
    std::unique_lock<std::mutex> lock(handOverMutex);
    engineState = job;
    jobPosted   = true;
    if (job == thinkState) searching = true;
    handOverChanged.notify_all();
    handOverChanged.wait(lock, [] { return !jobPosted; });
}

} // namespace

void startEngineThread() {
    if (engineThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(handOverMutex);
        engineState = waitState;
        jobPosted = searching = false;
    }
    engineThread = std::thread(engineThreadMain);
}

void startSearch(int depth, uint64_t nodes, bool drawnRootToo) {
    stopThinking();
    depthLimit      = uint32_t(depth < 1 ? 1 : depth > deepestIteration ? deepestIteration : depth);
    searchNodeLimit = nodes;
    searchDrawnRoot = drawnRootToo;
    stopSearch      = false;
    budgetSpent     = false;
    saveSearchStart(postedStart);
    posterPlaces = searchOutcomePlaces();
    postJob(thinkState);
}

void stopThinking() {
    stopSearch = true;
    std::unique_lock<std::mutex> lock(handOverMutex);
    handOverChanged.wait(lock, [] { return !searching; });
}

void setSearchThreads(int threads) {
    searchThreads = threads < 1 ? 1 : threads > maxSearchThreads ? maxSearchThreads : threads;
}

bool isThinking() {
    std::lock_guard<std::mutex> lock(handOverMutex);
    return searching;
}

void endEngineThread() {
    if (!engineThread.joinable()) return;
    stopThinking();
    postJob(quitState);
    engineThread.join();
    endHelperThreads();
}

void wakeCommandThread() {
    {
        std::lock_guard<std::mutex> lock(handOverMutex);
        inputWaits = true;
    }
    handOverChanged.notify_all();
}

bool waitForIdleOrInput(uint32_t timeoutMs, bool idleEndsTheWait) {
    std::unique_lock<std::mutex> lock(handOverMutex);
    auto ready = [idleEndsTheWait] { return (idleEndsTheWait && !searching) || inputWaits; };
    if (timeoutMs == waitForever)
        handOverChanged.wait(lock, ready);
    else
        handOverChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    inputWaits = false;
    return !searching;
}
