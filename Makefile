# The engine built as distributed testing frameworks (OpenBench and the like) build engines:
#   make EXE=NAME        the Release engine, through CMake, as the file NAME (default: quelta)
# then "NAME bench" prints "N nodes M nps". CMake stays the build; this only drives it.
# CXX names the compiler, as the frameworks pass it; BUILD_DIR the CMake build directory.

EXE       ?= quelta
BUILD_DIR ?= build-make
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all clean

all:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CXX) -DBUILD_TESTING=OFF
	cmake --build $(BUILD_DIR) --target quelta -j$(JOBS)
	cp $(BUILD_DIR)/quelta $(EXE)

clean:
	rm -rf $(BUILD_DIR)
