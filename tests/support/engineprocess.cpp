#include "tests/support/engineprocess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

EngineProcess::EngineProcess() {
    char pattern[] = "/tmp/quelta-engine-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    dir = pattern;
    int in[2], out[2];
    if (pipe(in) || pipe(out)) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(QUELTA_ENGINE, QUELTA_ENGINE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toEngine   = in[1];
    fromEngine = out[0];
    std::signal(SIGPIPE, SIG_IGN);
}

EngineProcess::~EngineProcess() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (toEngine >= 0) close(toEngine);
    if (fromEngine >= 0) close(fromEngine);
    std::system(("rm -rf '" + dir + "'").c_str());
}

void EngineProcess::send(const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(toEngine, text.data() + written, text.size() - written);
        if (n <= 0) return;
        written += size_t(n);
    }
}

std::optional<std::string> EngineProcess::readLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready { fromEngine, POLLIN, 0 };
        if (poll(&ready, 1, int(left.count())) <= 0) return std::nullopt;
        char          buffer[4096];
        const ssize_t n = read(fromEngine, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        pending.append(buffer, size_t(n));
    }
}

int EngineProcess::finish(int timeoutMs) {
    close(toEngine);
    toEngine   = -1;
    int status = 0;
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(10000);
    }
    return -1;
}

int EngineProcess::signal(int number) const { return pid > 0 ? kill(pid, number) : -1; }
