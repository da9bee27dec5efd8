#!/usr/bin/env bash
# Quelta's perft rate against Stockfish's "go perft" on the same machine, in the same run: start
# position depth 6, kiwipete depth 5, position 3 depth 7. Quelta makes and unmakes every leaf move
# and tests it for legality; Stockfish counts the last ply in bulk, so the ratio understates how
# fast Quelta's make/unmake is. Stockfish (Debian's package) is only the yardstick; the engine
# never depends on it.
# Usage: scripts/perft-ratio.sh [RUNS] [QUELTA_TOOLS]
#   RUNS (default 3): runs of each engine per position, taken in turn; the median counts.
#   QUELTA_TOOLS (default build/quelta-tools, built in Release when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
tools=${2:-build/quelta-tools}
stockfish=/usr/games/stockfish

if [ ! -x "$stockfish" ] || [ ! -x /usr/bin/time ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y stockfish time
fi
if [ ! -x "$tools" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target quelta-tools >/dev/null
fi

# Processor time, not wall time: the machine may be shared, and a busy neighbour should slow
# neither engine's figure. Both in clock ticks of the kernel's accounting, user plus system.
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { # PID -> user + system ticks so far
    awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

# Quelta: the whole process; its start-up (tables, the 64 MB table taken) counts against it.
quelta_run() { # DEPTH FEN -> "NODES SECONDS"
    local out
    out=$( { /usr/bin/time -f "time %U %S" "$tools" perft "$1" "$2"; } 2>&1)
    awk '/^nodes/ { n = $2 } /^time/ { t = $2 + $3 } END { print n, t }' <<<"$out"
}

# Stockfish: the ticks between "go perft" and its node count, so that loading its network at
# start-up does not count against it.
stockfish_run() { # DEPTH FEN -> "NODES SECONDS"
    local line nodes="" before after
    coproc SF { exec "$stockfish"; }
    echo "isready" >&"${SF[1]}"
    while read -r line <&"${SF[0]}"; do [ "$line" = readyok ] && break; done
    echo "position fen $2" >&"${SF[1]}"
    before=$(cpu_ticks "$SF_PID")
    echo "go perft $1" >&"${SF[1]}"
    while read -r line <&"${SF[0]}"; do
        case $line in "Nodes searched: "*) nodes=${line#Nodes searched: }; break ;; esac
    done
    after=$(cpu_ticks "$SF_PID")
    echo "quit" >&"${SF[1]}"
    wait "$SF_PID" 2>/dev/null || true
    awk -v n="$nodes" -v t=$((after - before)) -v hz="$ticks_per_second" 'BEGIN { print n, t / hz }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

positions=(
    "6|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1|start position"
    "5|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1|kiwipete"
    "7|8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1|position 3"
)

total_nodes=0 total_quelta=0 total_stockfish=0
printf '%-15s %5s %11s %14s %14s %7s\n' position depth nodes "Quelta n/s" "Stockfish n/s" ratio
for entry in "${positions[@]}"; do
    IFS='|' read -r depth fen name <<<"$entry"
    quelta_times=() stockfish_times=()
    for ((i = 0; i < runs; ++i)); do
        read -r qnodes qns < <(quelta_run "$depth" "$fen")
        read -r snodes sns < <(stockfish_run "$depth" "$fen")
        if [ "$qnodes" != "$snodes" ]; then
            echo "node counts differ on $name: Quelta $qnodes, Stockfish $snodes" >&2
            exit 1
        fi
        quelta_times+=("$qns") stockfish_times+=("$sns")
    done
    qns=$(printf '%s\n' "${quelta_times[@]}" | median)
    sns=$(printf '%s\n' "${stockfish_times[@]}" | median)
    total_nodes=$((total_nodes + qnodes))
    total_quelta=$(awk -v a="$total_quelta" -v b="$qns" 'BEGIN { print a + b }')
    total_stockfish=$(awk -v a="$total_stockfish" -v b="$sns" 'BEGIN { print a + b }')
    awk -v n="$name" -v d="$depth" -v nodes="$qnodes" -v q="$qns" -v s="$sns" 'BEGIN {
        printf "%-15s %5d %11d %14.0f %14.0f %6.3fx\n", n, d, nodes, nodes / q, nodes / s, s / q }'
done
awk -v nodes="$total_nodes" -v q="$total_quelta" -v s="$total_stockfish" 'BEGIN {
    printf "%-15s %5s %11d %14.0f %14.0f %6.3fx\n", "together", "", nodes, nodes / q, nodes / s, s / q }'
