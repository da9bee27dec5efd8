#!/usr/bin/env bash
# Installs the engine into a temporary prefix and starts the installed engine, as an interface
# would, in directories of its own: in an empty one it must list its installed book's moves and
# answer 1. e4 from that book, with no book error; a Quelta.book in the working directory still
# comes first; a BookFile the user names is read as given. Fails (non-zero) otherwise.
# Usage: scripts/install-check.sh [BUILD_DIR]
#   Without BUILD_DIR it builds Release in build/ first; with one (CTest) it installs that build
#   as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -ge 1 ]; then
    build=$(cd "$1" && pwd)
else
    build=$root/build
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quelta-install.XXXXXX")
engine_pid=
cleanup() {
    [ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "install-check: FAILED: $*" >&2
    if [ -f Quelta.log ]; then
        echo "--- Quelta.log" >&2
        cat Quelta.log >&2
    fi
    exit 1
}

# The install. cmake --install rewrites the build's install_manifest.txt; a real install's
# manifest is kept as it was.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp "$manifest" "$work/manifest"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.out" || {
    cat "$work/install.out" >&2
    fail "cmake --install"
}
if [ -f "$work/manifest" ]; then cp "$work/manifest" "$manifest"; else rm -f "$manifest"; fi
for file in bin/quelta bin/quelta-tools; do
    [ -x "$work/prefix/$file" ] || fail "$file is not installed"
done
[ -f "$work/prefix/share/man/man6/quelta.6" ] || fail "the manual page is not installed"
book=$(find "$work/prefix" -name Quelta.book -print -quit)
[ -n "$book" ] || fail "no Quelta.book installed"
echo "installed: bin/quelta bin/quelta-tools ${book#"$work"/prefix/}"

# Starts the installed engine in the current directory, sends $1 and reads its output into
# $output until a line matches the pattern $2, which goes into $answer; then quits it.
session() {
    answer=
    output=
    coproc ENGINE { exec "$work/prefix/bin/quelta" 2>&1; }
    engine_pid=$ENGINE_PID
    printf '%s' "$1" >&"${ENGINE[1]}"
    while IFS= read -r -t 20 line <&"${ENGINE[0]}"; do
        output+=$line$'\n'
        if [[ $line =~ $2 ]]; then
            answer=$line
            break
        fi
    done
    printf 'quit\n' >&"${ENGINE[1]}" 2>/dev/null || true
    wait "$engine_pid" 2>/dev/null || true
    engine_pid=
}

# 1. An empty directory: the engine lists the installed book's moves and, playing Black, answers
# 1. e4 from it.
mkdir "$work/empty" && cd "$work/empty"
session $'xboard\nprotover 2\nnew\nbk\ne2e4\n' '^move '
grep -qE '^ e2e4 [0-9]+%$' <<<"$output" || fail "bk listed no installed book move:"$'\n'"$output"
[[ $output != *"BOOK ERROR"* ]] || fail "the engine reported a book error:"$'\n'"$output"
[ -n "$answer" ] || fail "no move from the engine:"$'\n'"$output"
[ ! -e Quelta.book ] || fail "a Quelta.book appeared in the working directory"
bookline=$(grep -m1 -- '-M: move(book): ' Quelta.log) || fail "the answer $answer was not a book move"
echo "empty directory, answer to e2e4: $answer ($bookline)"

# 2. A book of the working directory's own, which knows only 1. a3, comes before the installed one.
mkdir "$work/own" && cd "$work/own"
echo '1. a3 a6' >lines.txt
"$work/prefix/bin/quelta-tools" book build lines.txt Quelta.book >/dev/null || fail "book build"
session $'xboard\nprotover 2\nnew\ngo\n' '^move '
[ "$answer" = "move a2a3" ] || fail "the working directory's book was not played:"$'\n'"$output"
grep -q -- '-M: move(book): a2a3' Quelta.log || fail "a2a3 was not a book move"
echo "own Quelta.book, first move: $answer"

# 3. A book file the user names is not replaced by the installed one.
mkdir "$work/named" && cd "$work/named"
session $'uci\nsetoption name BookFile value missing.book\nposition startpos\nisready\n' '^readyok'
[[ $output == *"info string BOOK ERROR! missing.book"* ]] ||
    fail "a missing BookFile was not reported:"$'\n'"$output"
echo "BookFile missing.book: reported missing"
echo "install-check: passed"
