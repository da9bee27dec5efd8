// The engine thread as a fiber, for the browser's build without threads: the command thread and
// the engine thread take turns on the worker's one thread, and both give it back to the browser
// now and then, which is when the page's messages arrive.
#ifdef QUELTA_COOPERATIVE
#include "engine/engine.h"

#include <chrono>
#include <emscripten/emscripten.h>
#include <emscripten/fiber.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long the search keeps the thread before the command thread looks at the clock and the
// input, and how long the two may keep it from the browser's event loop.
constexpr auto searchSlice       = std::chrono::milliseconds(20);
constexpr auto eventLoopInterval = std::chrono::milliseconds(50);
// The engine fiber's stack (the search's frames in memory), and room for either fiber's frames
// while it is switched out.
constexpr size_t engineStackBytes      = size_t(8) << 20;
constexpr size_t switchedOutFrameBytes = size_t(1) << 20;

emscripten_fiber_t commandFiber, engineFiber;
std::vector<char>  engineStack, engineFrames, commandFrames;
void (*engineMain)()            = nullptr;
bool              onEngineFiber = false;
Clock::time_point turnStarted, lastEventLoop;

void toEngine() {
    onEngineFiber = true;
    turnStarted   = Clock::now();
    emscripten_fiber_swap(&commandFiber, &engineFiber);
    onEngineFiber = false;
}

void toCommandThread() { emscripten_fiber_swap(&engineFiber, &commandFiber); }

void engineEntry(void*) {
    engineMain();
    // A fiber must never return: once the thread has ended it is never switched to again.
    for (;;) toCommandThread();
}

void searchTurn() {
    if (onEngineFiber && Clock::now() - turnStarted >= searchSlice) toCommandThread();
}

} // namespace

void startEngineFiber(void (*main)()) {
    engineMain = main;
    engineStack.assign(engineStackBytes, 0);
    engineFrames.assign(switchedOutFrameBytes, 0);
    commandFrames.assign(switchedOutFrameBytes, 0);
    emscripten_fiber_init_from_current_context(
        &commandFiber, commandFrames.data(), commandFrames.size());
    emscripten_fiber_init(&engineFiber, engineEntry, nullptr, engineStack.data(),
        engineStack.size(), engineFrames.data(), engineFrames.size());
    lastEventLoop        = Clock::now();
    passTurnDuringSearch = searchTurn;
}

void passTurn(uint32_t idleMs) {
    if (onEngineFiber) {
        toCommandThread();
        return;
    }
    const bool engineWorks = engineMain && engineWantsTurn();
    if (engineWorks && Clock::now() - lastEventLoop < eventLoopInterval) {
        toEngine();
        return;
    }
    emscripten_sleep(engineWorks ? 0 : idleMs);
    lastEventLoop = Clock::now();
}
#endif
