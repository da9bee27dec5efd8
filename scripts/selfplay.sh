#!/usr/bin/env bash
# One game between two engine processes, each in its own working directory (each empties and
# writes its own Quelta.log), at 40 moves in 20 seconds. Prints the conversation's moves and the
# result line. Usage: scripts/selfplay.sh ENGINE BOOK [PLIES [LOGDIR]]
# With LOGDIR, the two engines' logs are kept there as white.log and black.log.
set -euo pipefail
engine=$(realpath "$1")
book=$(realpath "$2")
plies=${3:-80}
logs=${4:-}
[ -n "$logs" ] && mkdir -p "$logs" && logs=$(realpath "$logs")
work=$(mktemp -d)
keep_logs() {
    if [ -n "$logs" ]; then
        cp "$work/white/Quelta.log" "$logs/white.log" 2>/dev/null || true
        cp "$work/black/Quelta.log" "$logs/black.log" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap keep_logs EXIT
mkdir "$work/white" "$work/black"
cp "$book" "$work/white/Quelta.book"
cp "$book" "$work/black/Quelta.book"

cd "$work/white" && coproc WHITE { exec "$engine"; }
# bash warns about a second coprocess but runs it all the same.
cd "$work/black" && { coproc BLACK { exec "$engine"; }; } 2>/dev/null

# Reads the engine's lines until a move or a result; sets reply and result.
await() {
    local fd=$1 line
    reply="" result=""
    while IFS= read -r -t 60 -u "$fd" line; do
        case "$line" in
            "move "*) reply=${line#move }
                # A mate or draw announcement follows its move at once.
                if IFS= read -r -t 0.3 -u "$fd" line && [[ $line == [01]* ]]; then result=$line; fi
                return 0 ;;
            1-0*|0-1*|1/2-1/2*) result=$line; return 0 ;;
            "Illegal move"*|Error*) echo "protocol error: $line"; result="error"; return 0 ;;
        esac
    done
    echo "no answer within 60 s"; result="timeout"
}

for fd in "${WHITE[1]}" "${BLACK[1]}"; do
    printf 'xboard\nprotover 2\nnew\nlevel 40 0:20 0\npost\n' >&"$fd"
done
printf 'force\n' >&"${BLACK[1]}"
clock_w=2000 clock_b=2000
side=white ply=0
printf 'time %d\notim %d\ngo\n' $clock_w $clock_b >&"${WHITE[1]}"
while (( ply < plies )); do
    if [[ $side == white ]]; then in=${WHITE[0]} other=${BLACK[1]}; else in=${BLACK[0]} other=${WHITE[1]}; fi
    start=$(date +%s%N)
    await "$in"
    spent=$(( ($(date +%s%N) - start) / 10000000 ))
    if [[ -n $reply ]]; then
        (( ply += 1 ))
        printf '%3d. %-6s %s\n' $(( (ply + 1) / 2 )) "$reply" "$side"
    fi
    [[ -n $result ]] && { echo "result: $result"; break; }
    if [[ $side == white ]]; then
        clock_w=$(( clock_w - spent )); (( ply % 80 == 0 )) && clock_w=$(( clock_w + 2000 ))
        side=black; printf 'time %d\notim %d\n%s\n' $clock_b $clock_w "$reply" >&"$other"
        [[ $ply == 1 ]] && printf 'go\n' >&"$other"
    else
        clock_b=$(( clock_b - spent ))
        side=white; printf 'time %d\notim %d\n%s\n' $clock_w $clock_b "$reply" >&"$other"
    fi
    (( clock_w < 0 || clock_b < 0 )) && { echo "result: time forfeit ($side)"; break; }
done
(( ply >= plies )) && echo "stopped after $plies plies"
printf 'quit\n' >&"${WHITE[1]}"
printf 'quit\n' >&"${BLACK[1]}"
wait
