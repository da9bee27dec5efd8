// The real engine binary as a child process in a directory of its own, talked to line by line.
#pragma once

#include <optional>
#include <string>

class EngineProcess {
public:
    // Starts the engine in a fresh temporary directory (created here).
    EngineProcess();
    ~EngineProcess();
    void send(const std::string& text); // written as is; add the line end yourself
    // The next line of standard output without its line end, or nothing after timeoutMs.
    std::optional<std::string> readLine(int timeoutMs);
    // Sends a signal to the engine; 0 when it was sent.
    int signal(int number) const;
    // Closes standard input and returns the exit status (128 + signal when killed).
    int                finish(int timeoutMs);
    const std::string& directory() const { return dir; }

private:
    std::string dir, pending;
    int         pid = -1, toEngine = -1, fromEngine = -1;
};
