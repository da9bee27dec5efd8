// The engine thread's loop, its two jobs, and the start and stop hand-shakes.
#include "engine/engine.h"

#include <chrono>

Event       startSignal;
Event       stoppedSignal { true };
Event       startedSignal;
Event       wakeSignal;
std::thread engineThread;
void (*engineThreadPause)() = nullptr;

void setEvent(Event& event) {
    {
        std::lock_guard<std::mutex> lock(event.mutex);
        event.signalled = true;
    }
    event.changed.notify_all();
}

void resetEvent(Event& event) {
    std::lock_guard<std::mutex> lock(event.mutex);
    event.signalled = false;
}

bool waitEvent(Event& event, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(event.mutex);
    auto                         isSet = [&] { return event.signalled; };
    bool                         set;
    if (timeoutMs == waitForever) {
        event.changed.wait(lock, isSet);
        set = true;
    } else {
        set = event.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet);
    }
    if (set && !event.manualReset) event.signalled = false;
    return set;
}

namespace {

void idleWait() {
    setEvent(stoppedSignal);
    setEvent(wakeSignal);
    waitEvent(startSignal, waitForever);
    resetEvent(stoppedSignal);
}

void thinkJob() {
    setEvent(startedSignal);
    iterativeDeepening();
    idleWait();
    setEvent(startedSignal);
}

// Written and read by the command thread only: a search has ended (or is running) and its job
// still holds the engine thread until releaseSearch sends it back to the idle loop.
bool searchHeld = false;

// Wakes the engine thread to take up engineState; returns once it acknowledges.
void handOver() {
    setEvent(startSignal);
    waitEvent(startedSignal, waitForever);
}

// Sends an ended search's job back to the idle loop under `state`, and waits until the thread is
// really waiting there: the acknowledgement alone comes before the thread has read the new state,
// and a caller that changed the position or started the next search in that gap would race it.
void releaseSearch(EngineState state) {
    engineState = state;
    if (!searchHeld) return;
    handOver();
    waitEvent(stoppedSignal, waitForever);
    searchHeld = false;
}

void engineThreadMain() {
    for (;;) {
        if (engineThreadPause) engineThreadPause();
        switch (engineState.load()) {
            case thinkState:
                thinkJob();
                break;
            case quitState:
                break;
            default:
                idleWait();
                break;
        }
        if (engineState.load() == quitState) break;
    }
    setEvent(startedSignal);
}

} // namespace

void createEngineSignals() {
    for (Event* e : { &startSignal, &stoppedSignal, &startedSignal }) {
        std::lock_guard<std::mutex> lock(e->mutex);
        e->signalled = false;
    }
    currentPly = plyStack;
}

void startEngineThread() { engineThread = std::thread(engineThreadMain); }

void startThinking(int depth) {
    releaseSearch(forceState);
    depthLimit  = uint32_t(depth < 1 ? 1 : depth > noDepthLimit ? noDepthLimit : depth);
    stopSearch  = false;
    engineState = thinkState;
    handOver();
    searchHeld = true;
}

void returnToIdle() { releaseSearch(waitState); }

void stopEngine() {
    engineState = forceState;
    stopSearch  = true;
    waitEvent(stoppedSignal, waitForever);
    releaseSearch(forceState);
}

void endEngineThread() {
    if (!engineThread.joinable()) return;
    stopEngine();
    engineState = quitState;
    handOver();
    engineThread.join();
}
