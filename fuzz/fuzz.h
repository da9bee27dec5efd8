// Shared by the fuzz targets: one-time engine preparation and an abort on any inconsistency, so
// that a fuzzer reports it as a crash.
#pragma once

#include "engine/engine.h"

#include <cstddef>
#include <cstdint>
#include <string>

void prepareFuzzing();
// Aborts when the position's redundant fields disagree with its board.
void requireConsistentPosition();
// The input as a terminated string, at most `limit` bytes.
std::string inputText(const uint8_t* data, size_t size, size_t limit);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
