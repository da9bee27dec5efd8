#!/usr/bin/env bash
# Analysis in the real interface: xboard, headless under Xvfb, loads a position and lets Quelta
# analyse it (-mode Analysis) for a few seconds. Prints the thinking lines xboard received and
# checks that the engine never moved. Installs what it needs from Debian's archive.
# Usage: scripts/xboard-analysis.sh [SECONDS] [FEN] [xboard options...]
#   e.g. scripts/xboard-analysis.sh 10 "FEN" -firstOptions "MultiPV=3" for three lines a depth
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-8}
fen=${2:-"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"}
shift 2 2>/dev/null || shift $#
if ! command -v xvfb-run >/dev/null || [ ! -x /usr/games/xboard ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y xboard xvfb xauth
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

out=${ANALYSIS_DIR:-$(mktemp -d)}
mkdir -p "$out/engine"
cp build/Quelta.book "$out/engine/Quelta.book"
echo "$fen" >"$out/position.fen"
timeout --signal=TERM "$seconds" xvfb-run -a /usr/games/xboard -fcp "$PWD/build/quelta" \
    -fd "$out/engine" -mode Analysis -loadPositionFile "$out/position.fen" \
    -saveSettingsOnExit false -popupExitMessage false -debug \
    -nameOfDebugFile "$out/xboard.debug" "$@" 2>&1 | grep -v -E "^(ALSA|aplay)" || true
echo "conversation: $out/xboard.debug   engine log: $out/engine/Quelta.log"
thinking=$(grep -c -E '^[0-9]+ <first *: [0-9]+ -?[0-9]+ [0-9]+ [0-9]+ ' "$out/xboard.debug" || true)
echo "thinking lines received: $thinking"
grep -E '^[0-9]+ <first *: [0-9]+ -?[0-9]+ [0-9]+ [0-9]+ ' "$out/xboard.debug" | tail -3
grep -E '>first *: (analyze|setboard|exit|force|new)' "$out/xboard.debug" | head -8
if grep -q -E '<first *: move ' "$out/xboard.debug"; then
    echo "FAILED: the engine moved during analysis"
    exit 1
fi
[ "$thinking" -gt 0 ] || { echo "FAILED: no thinking output"; exit 1; }
echo "analysis ok: thinking output and no move"
