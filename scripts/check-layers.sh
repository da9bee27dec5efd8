#!/usr/bin/env bash
# Fails when a file includes a header of a folder above its own: the engine's folders form layers,
# and each may use only its own folder and the ones below it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lower rank, lower layer. Folders of equal rank may not use each other.
declare -A rank=(
    [log]=0 [position]=1 [eval]=2 [movegen]=3 [search]=4 [book]=5 [epd]=5
    [engine]=6 [frontend]=7 [tools]=8 [web]=8 [fuzz]=9 [tests]=9
)

status=0
for folder in "${!rank[@]}"; do
    while IFS= read -r hit; do
        file=${hit%%:*}
        header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${hit#*:}")
        target=${header%%/*}
        [ "$target" = "$folder" ] && continue
        if [ -z "${rank[$target]+set}" ]; then
            echo "$file: includes \"$header\" from a folder outside the layers"
            status=1
        elif [ "${rank[$target]}" -ge "${rank[$folder]}" ]; then
            echo "$file: includes \"$header\", a layer at or above its own ($folder)"
            status=1
        fi
    done < <(grep -rHE '^\s*#\s*include\s+"' "$folder" --include='*.h' --include='*.cpp' || true)
done
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
