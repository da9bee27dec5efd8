#!/usr/bin/env bash
# Two builds' bench speed side by side: several workers at once, each pinned to a core of its own,
# each running `quelta-tools bench` of BASE and NEW in turn (the order flipped every round), so
# that a slow spell of a shared machine falls on both halves of a pair. Prints NEW's nodes per
# second over BASE's: the median of all pairs and the quartiles. The bench's own rate is what is
# compared, so start-up and the table's first touch do not count.
# Usage: scripts/bench-pairs.sh [-w WORKERS] [-r ROUNDS] BASE NEW [BENCH ARGUMENTS...]
#   BASE, NEW: two quelta-tools binaries; WORKERS (default: the processors less one, at most 6)
#   and ROUNDS (default 6) give WORKERS x ROUNDS pairs. With several workers the runs share the
#   last-level cache and the memory bus, so a table-bound change shows a little larger than alone.
set -euo pipefail
processors=$(nproc 2>/dev/null || echo 1)
workers=$((processors > 1 ? processors - 1 : 1))
((workers > 6)) && workers=6
rounds=6
while getopts "w:r:" option; do
    case $option in
        w) workers=$OPTARG ;;
        r) rounds=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -lt 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
    echo "usage: scripts/bench-pairs.sh [-w WORKERS] [-r ROUNDS] BASE NEW [BENCH ARGUMENTS...]" >&2
    exit 2
fi
base=$1 new=$2
shift 2
if ((workers < 1 || workers > processors || rounds < 1)); then
    echo "bench-pairs: 1 to $processors workers and at least one round" >&2
    exit 2
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

rate() { # CORE BINARY [BENCH ARGUMENTS...] -> the bench's nodes per second
    local core=$1 binary=$2
    shift 2
    taskset -c "$core" "$binary" bench "$@" | awk '/^bench nodes/ { print $NF }'
}

# Core 0 is left to the system when there are cores to spare.
first_core=$((processors > workers ? 1 : 0))
for ((w = 0; w < workers; ++w)); do
    core=$((first_core + w))
    (
        for ((r = 0; r < rounds; ++r)); do
            if (((r + w) % 2)); then
                b=$(rate "$core" "$base" "$@") n=$(rate "$core" "$new" "$@")
            else
                n=$(rate "$core" "$new" "$@") b=$(rate "$core" "$base" "$@")
            fi
            echo "$b $n"
        done >"$results/$w"
    ) &
done
wait

cat "$results"/* | awk '{ print $2 / $1 }' | sort -g | awk '
    { r[NR] = $1 }
    END {
        if (NR == 0) { print "no bench ran" > "/dev/stderr"; exit 1 }
        printf "pairs %d  median %.4f  quartiles %.4f %.4f  (NEW over BASE, nodes per second)\n",
            NR, r[int((NR + 1) / 2)], r[int(NR / 4) + 1], r[int((3 * NR + 3) / 4)]
    }'
