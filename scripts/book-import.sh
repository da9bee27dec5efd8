#!/usr/bin/env bash
# Imports a Polyglot book into the engine's book format and plays a short game from it: by default
# Debian's gnuchess-book (installed if missing). Prints the import's counts, the dump's summary,
# the game, and the moves each engine took from the book (its log's "move(book)" lines).
# Usage: scripts/book-import.sh [IN.bin [OUT [import options...]]]
#   default IN /usr/share/games/gnuchess/book.bin, OUT build/gnuchess.book;
#   GAME_PLIES (default 24) sets the length of the game.
set -euo pipefail
cd "$(dirname "$0")/.."
in=${1:-/usr/share/games/gnuchess/book.bin}
out=${2:-build/gnuchess.book}
shift $(($# < 2 ? $# : 2))
if [ ! -f "$in" ] && [ "$in" = /usr/share/games/gnuchess/book.bin ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y gnuchess-book
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

echo "== import"
build/quelta-tools book import "$in" "$out" "$@"
echo "== dump"
build/quelta-tools book dump "$out" >"$out.dump"
head -3 "$out.dump"
echo "..."
tail -2 "$out.dump"

echo "== game"
logs=$(mktemp -d)
scripts/selfplay.sh build/quelta "$out" "${GAME_PLIES:-24}" "$logs"
for side in white black; do
    echo "== $side's book moves"
    grep -F 'move(book)' "$logs/$side.log" | sed 's/^.*move(book): //' | tr '\n' ' '
    echo
done
rm -rf "$logs"
