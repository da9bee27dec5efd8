#!/usr/bin/env bash
# The soak: many fast games in the real interface, xboard headless under Xvfb checking every move
# and claim (-testClaims): Quelta against Debian's fairymax and Quelta against itself, the two
# matches side by side, every engine process in a working directory of its own.
# Usage: scripts/soak.sh [GAMES_PER_MATCH] [TIME_CONTROL_SECONDS]   (default 100 games, 40 moves in 10 s)
set -euo pipefail
cd "$(dirname "$0")/.."
games=${1:-100}
seconds=${2:-10}
out=${SOAK_DIR:-$(mktemp -d)}
mkdir -p "$out"
export MATCH_DIR
MATCH_DIR="$out/vs-fairymax" scripts/xboard-match.sh "$games" -tc "0:$seconds" -mps 40 > "$out/vs-fairymax.txt" 2>&1 &
sleep 5
MATCH_DIR="$out/vs-self" OPPONENT=self scripts/xboard-match.sh "$games" -tc "0:$seconds" -mps 40 > "$out/vs-self.txt" 2>&1 &
wait
for match in vs-fairymax vs-self; do
    echo "== $match"
    grep -v -E '^(games:|$)' "$out/$match.txt" || true
    echo "protocol errors from Quelta: $(grep -c -E '^<(first|second) ?: *(Illegal move|Error)' "$out/$match/xboard.debug" | tr -d ' ') (fairymax's own 'Error (unknown command)' lines excluded below)"
    grep -E '^<(first|second) ?: *(Illegal move|Error)' "$out/$match/xboard.debug" | grep -v -i 'fairy' | grep -v 'unknown command' | head -5 || true
done
echo "results and conversations in $out"
