// The log stream: one lock per line, flushed at once.
#include "frontend/frontend.h"

LogStream logFile;

void LogLine::add(const char* piece, size_t length) {
    // The last byte stays free for the line end that every line gets.
    const size_t room = capacity - 1 - size;
    if (length > room) length = room;
    std::memcpy(text + size, piece, length);
    size += length;
}

bool LogStream::open(const char* path) {
    std::lock_guard<std::mutex> lock(mutex);
    if (file) std::fclose(file);
    file = std::fopen(path, "w");
    return file != nullptr;
}

void LogStream::close() {
    std::lock_guard<std::mutex> lock(mutex);
    if (file) std::fclose(file);
    file = nullptr;
}

void LogStream::append(LogLine& line, Hex32 h) {
    char digits[12];
    int  length = std::snprintf(digits, sizeof digits, "%x", h.value);
    line.add(digits, size_t(length));
}

void LogStream::writeWhole(const LogLine& line) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!file) return;
    std::fwrite(line.text, 1, line.size, file);
    std::fflush(file);
}
