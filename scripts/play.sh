#!/usr/bin/env bash
# Builds the engine (Release) and runs a real xboard session: two engine processes play one game
# against each other through this script, which relays every move as an interface would.
# Usage: scripts/play.sh [PLIES]   (default 80 plies; the game stops early at a result line)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
exec scripts/selfplay.sh build/quelta build/Quelta.book "${1:-80}"
