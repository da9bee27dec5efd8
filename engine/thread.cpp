// The engine thread: its idle loop, the start and stop hand-shakes, and the one wait in which the
// command thread sees both the search's end and the interface's input.
#include "engine/engine.h"

#include <algorithm>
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

// The search posted, written by postSearch before the job is posted; and its outcome, written by
// the engine thread before it says it is idle and taken by stopThinking.
SearchJob     postedJob;
SearchOutcome finishedSearch;
bool          outcomeWaiting   = false; // under the hand-over's lock
int           threadsPerSearch = 1;     // the command thread's setting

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
        finishedSearch = searchOnAllThreads(postedJob);
        lock.lock();
        outcomeWaiting = true;
        searching      = false;
        engineState    = waitState;
        handOverChanged.notify_all();
    }
}

// Fills in what a job takes from the calling thread and the engine's settings: the game's
// position and search memory, the thread count; and brings its numbers into range.
void completeJob(SearchJob& job) {
    currentPly = plyStack;
    savePosition(job.root);
    saveSearchMemory(job.memory);
    job.depth   = std::clamp(job.depth, 1, deepestIteration);
    job.lines   = std::clamp(job.lines, 1, maxSearchLines);
    job.threads = threadsPerSearch;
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

void postSearch(const SearchJob& job) {
    stopThinking();
    postedJob = job;
    completeJob(postedJob);
    stopSearch  = false;
    budgetSpent = false;
    postJob(thinkState);
}

void stopThinking() {
    stopSearch = true;
    std::unique_lock<std::mutex> lock(handOverMutex);
    handOverChanged.wait(lock, [] { return !searching; });
    // What the search learnt serves the next one in this game; the game's own changes (a move, a
    // new position) clear it from here on.
    if (outcomeWaiting) loadSearchMemory(finishedSearch.memory);
    outcomeWaiting = false;
}

const SearchOutcome& searchOutcome() { return finishedSearch; }

void setSearchThreads(int threads) { threadsPerSearch = std::clamp(threads, 1, maxSearchThreads); }

int searchThreads() { return threadsPerSearch; }

SearchOutcome searchInProcess(SearchJob job) {
    completeJob(job);
    stopSearch  = false;
    budgetSpent = false;
    return searchOnAllThreads(job);
}

SearchOutcome searchInProcess(int depth, uint64_t nodes) {
    SearchJob job;
    job.depth = depth;
    job.nodes = nodes;
    return searchInProcess(job);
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
