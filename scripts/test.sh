#!/usr/bin/env bash
# Builds everything and runs every test: the Release build first, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the thread tests under ThreadSanitizer.
# Usage: scripts/test.sh [--quick]   (--quick: the Release build and its tests only)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
start=$SECONDS

run() { # NAME BUILD_TYPE [CTEST ARGS...]
    local type=$2 dir=build
    [ "$type" = Release ] || dir=build-$(echo "$type" | tr A-Z a-z)
    echo "== $1 ($type)"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" >/dev/null
    cmake --build "$dir" -j"$jobs"
    shift 2
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
}

run "Release" Release
if [ "${1:-}" != "--quick" ]; then
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run "Sanitizers" Sanitize
    TSAN_OPTIONS=halt_on_error=1 run "Thread sanitizer" Tsan -R 'Engine|Session|Thread|fuzz-corpus-commands'
fi
echo "== all tests passed in $((SECONDS - start)) s"
