// The engine's entry: the xboard command loop on standard input and output.
#include "frontend/frontend.h"
#include "log/log.h"

#include <csignal>

namespace {

// The log is open before the entry runs, so even the first word is recorded.
struct LogOpener {
    LogOpener() { logFile.open(logFileName); }
} logOpener;

} // namespace

int main() {
    // Interfaces may interrupt the engine with SIGINT (the protocol's default); it must survive it.
    std::signal(SIGINT, SIG_IGN);
    // xboard follows "quit" with SIGTERM: the words still in the input are read and logged first.
    installTerminationHandler();
    commandLoop(stdin);
    return 0;
}
