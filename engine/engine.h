// The engine thread and the three events that hand the position back and forth. The command
// thread writes engineState and signals; the engine thread dispatches on the state. Either the
// engine thread searches and the command thread waits, or the other way round.
#pragma once

#include "search/search.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// A Win32-style event: manual-reset events stay signalled until reset; auto-reset events release
// one wait and clear themselves.
struct Event {
    explicit Event(bool manual = false)
        : manualReset(manual) { }
    std::mutex              mutex;
    std::condition_variable changed;
    bool                    signalled = false;
    const bool              manualReset;
};

void setEvent(Event& event);
void resetEvent(Event& event);
// Waits until the event is signalled or timeoutMs have passed; true when it was signalled.
bool               waitEvent(Event& event, uint32_t timeoutMs);
constexpr uint32_t waitForever = UINT32_MAX;

extern Event       startSignal;   // auto-reset: the engine thread is to take up engineState
extern Event       stoppedSignal; // manual-reset: signalled exactly while the engine thread is idle
extern Event       startedSignal; // auto-reset: the engine thread acknowledges a start
extern std::thread engineThread;

void createEngineSignals();
void startEngineThread();
// Sets the depth limit (at most 63), clears stopSearch and wakes the engine thread; returns once
// it has taken up the state the caller set.
void startEngine(int depth);
// Asks the search to stop and returns once the engine thread is idle, with engineState 0.
void stopEngine();
// The quit sequence: stops the thread and waits for its end.
void endEngineThread();

// The end of a move's budget (runs on the command thread): the search finishes its iteration,
// gets extra time while a failed-low iteration is re-searched, and is then stopped. Returns once
// the engine thread is idle. extraCapMs bounds the extra wait.
void finishSearch(uint32_t extraCapMs);
