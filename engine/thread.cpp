// The engine thread's loop, its two jobs, and the start and stop hand-shakes.
#include "engine/engine.h"

#include <chrono>

Event       startSignal;
Event       stoppedSignal { true };
Event       startedSignal;
std::thread engineThread;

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
    waitEvent(startSignal, waitForever);
    resetEvent(stoppedSignal);
}

void thinkJob() {
    setEvent(startedSignal);
    iterativeDeepening();
    idleWait();
    setEvent(startedSignal);
}

void engineThreadMain() {
    for (;;) {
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

void startEngine(int depth) {
    const unsigned limit = uint8_t(depth);
    depthLimit           = limit < 63 ? limit : 63;
    stopSearch           = false;
    setEvent(startSignal);
    waitEvent(startedSignal, waitForever);
}

void stopEngine() {
    engineState = forceState;
    stopSearch  = true;
    waitEvent(stoppedSignal, waitForever);
}

void endEngineThread() {
    if (!engineThread.joinable()) return;
    stopEngine();
    engineState = quitState;
    startEngine(64);
    engineThread.join();
}
