#!/usr/bin/env bash
# A profile-guided build (GCC): builds quelta-tools instrumented, trains it on the bench and a
# perft, then rebuilds everything in the same directory with the profile. Opt in: the README's
# Release build stays the portable default. Measure it against that build, never instead of it.
# Usage: scripts/pgo-build.sh [BUILD_DIR]   (default build-pgo)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-pgo}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Pgo -DCMAKE_CXX_COMPILER=g++ -DQUELTA_PGO_PHASE=generate \
    >/dev/null
cmake --build "$dir" -j"$jobs" --target quelta-tools
find "$dir" -name '*.gcda' -delete
echo "== training run"
"$dir"/quelta-tools bench | tail -1
"$dir"/quelta-tools perft 5 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"

cmake -S . -B "$dir" -DQUELTA_PGO_PHASE=use >/dev/null
cmake --build "$dir" -j"$jobs"
echo "== built $dir with the profile"
