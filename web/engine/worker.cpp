// The engine in a browser's worker: the page posts each command, and each line the engine writes
// goes back as a message. The session is the native one; only the input comes from the host.
#include "frontend/frontend.h"
#include "log/log.h"

#include <cstdio>
#include <emscripten/emscripten.h>
#include <string>

namespace {

// Built before the runtime reports ready, so that no command the page posts is lost.
InputReader hostInput;

} // namespace

// The worker's glue calls this for each message from the page.
extern "C" void                      quelta_input(const char* lines);
extern "C" EMSCRIPTEN_KEEPALIVE void quelta_input(const char* lines) { hostInput.receive(lines); }

int main() {
    // A first message "bench [DEPTH]" runs the bench as the command line's does, and the session
    // starts after it.
    std::string first;
    if (hostInput.nextLine(first)) {
        const Words words = splitWords(first);
        if (!words.empty() && words[0] == "bench" && words.size() <= 2) {
            if (!printBench(words.size() == 2 ? words[1] : ""))
                std::printf(
                    "bench DEPTH must be a number from %d to %d\n", shallowestBench, deepestBench);
        } else {
            hostInput.putBack({ first });
        }
    }
    logFile.open(logFileName);
    commandLoop(hostInput);
    return 0;
}
