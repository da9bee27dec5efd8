#!/usr/bin/env bash
# How soon a freshly started engine plays its first move, and how much memory a playing engine
# holds. Each run starts the engine in an empty directory with the book beside it, as an interface
# would, and times from the start of the process to its first "move" line after
# "xboard / protover 2 / new / level 40 5 0 / go" (start-up, tables, book). The last run then
# searches a middle-game position for 2 seconds and reads the process's peak and current resident
# memory and how much of it the kernel backs with huge pages.
# Usage: scripts/first-move.sh [RUNS] [BUILD_DIR]
#   RUNS (default 5): the median time counts. BUILD_DIR (default build, built in Release if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=$(realpath -m "${2:-build}")
if [ ! -x "$build/quelta" ] || [ ! -f "$build/Quelta.book" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target quelta opening-book >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/Quelta.book" "$work/"
cd "$work"

# Reads the engine's lines until one starts with "move", into $move (in this shell: a command
# substitution would start a process and count its start).
await_move() {
    local line
    while read -r line <&"${ENGINE[0]}"; do
        case $line in move*) move=$line; return ;; esac
    done
    echo "the engine ended without a move" >&2
    exit 1
}

times=()
for ((run = 1; run <= runs; ++run)); do
    start=${EPOCHREALTIME/./} # microseconds, read without starting a process
    coproc ENGINE { exec "$build/quelta"; }
    printf 'xboard\nprotover 2\nnew\nlevel 40 5 0\ngo\n' >&"${ENGINE[1]}"
    await_move
    end=${EPOCHREALTIME/./}
    times+=($(((end - start) / 1000)))
    if ((run == runs)); then
        printf 'force\nsetboard r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1\nst 2\ngo\n' \
            >&"${ENGINE[1]}"
        first=$move
        await_move
        move=$first
        status=/proc/$ENGINE_PID/status
        peak=$(awk '/VmHWM/ { print $2 }' "$status")
        resident=$(awk '/VmRSS/ { print $2 }' "$status")
        huge=$(awk '/AnonHugePages/ { s += $2 } END { print s + 0 }' "/proc/$ENGINE_PID/smaps")
    fi
    printf 'quit\n' >&"${ENGINE[1]}"
    wait "$ENGINE_PID" || true
done

median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "first move ($move) after: ${times[*]} ms; median $median ms"
echo "after a 2 s search: resident $((resident / 1024)) MB, peak $((peak / 1024)) MB, huge pages $((huge / 1024)) MB"
