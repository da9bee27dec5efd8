// An xboard session with the real engine binary as a test fixture: past the hand-shake, with
// readers of its lines and of its log. The driver of the xboard protocol tests.
#pragma once

#include "tests/support/engineprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

constexpr int  replyTimeoutMs = 10000;
constexpr char initialFen[]   = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// A clock so long that only an interruption ends the search in a test's lifetime.
const std::string longThink = "level 40 300 0\ntime 3000000\notim 3000000\n";

class XboardSession : public ::testing::Test {
protected:
    void SetUp() override {
        engine.send("xboard\nprotover 2\n");
        // A fatal failure here skips the test: there is no engine to talk to.
        ASSERT_FALSE(readUntilLine("feature done=1").empty());
    }

    // Lines up to and including the first that matches. None, with the test failed and the engine
    // ended, when it does not come in time (see EngineProcess): check before taking from them.
    Lines readUntil(
        const std::function<bool(const std::string&)>& wanted, int timeoutMs = replyTimeoutMs) {
        return withoutBookError(engine.readUntil("the awaited line", wanted, timeoutMs));
    }
    Lines readUntilLine(const std::string& text, int timeoutMs = replyTimeoutMs) {
        return withoutBookError(engine.readUntilLine(text, timeoutMs));
    }
    // Everything the engine says up to the answer to a fresh ping: it has handled all before.
    Lines sync() {
        const std::string number = std::to_string(++pings);
        return withoutBookError(
            engine.roundTrip("ping " + number, "pong " + number, replyTimeoutMs));
    }
    // Sessions run without a book; its error after each set-up is not what they test.
    static Lines withoutBookError(Lines lines) {
        lines.erase(
            std::remove(lines.begin(), lines.end(), "tellusererror BOOK ERROR!"), lines.end());
        return lines;
    }
    std::string log() const {
        std::ifstream      in(std::filesystem::path(engine.directory()) / "Quelta.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string join(const Lines& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
    static bool isMove(const std::string& line) { return line.rfind("move ", 0) == 0; }
    static bool isThinking(const std::string& line) {
        static const std::regex thinking(R"(\d+ -?\d+ \d+ \d+ \S.*)");
        return std::regex_match(line, thinking);
    }
    static size_t count(const Lines& lines, bool (*kind)(const std::string&)) {
        return size_t(std::count_if(lines.begin(), lines.end(), kind));
    }

    EngineProcess engine;
    int           pings = 0;
};
