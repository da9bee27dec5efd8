#!/usr/bin/env bash
# Builds the engine as a distributed testing framework does (make EXE=NAME from the repository,
# in a clone of its own) and checks what the framework reads: the last line of "NAME bench" is
# "N nodes M nps", with N the bench signature. Fails (non-zero) otherwise.
# Usage: scripts/openbench-check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quelta-openbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The framework builds from the repository's files alone, without the developer's build tree.
tar -C "$root" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$work" -xf -
make -C "$work" EXE=Quelta-dev >/dev/null
bench=$("$work/Quelta-dev" bench | tail -1)
signature=$(cat "$root/tests/data/bench.signature")
if ! [[ "$bench" =~ ^([0-9]+)\ nodes\ ([0-9]+)\ nps$ ]]; then
    echo "openbench-check: FAILED: the bench's last line is not \"N nodes M nps\": $bench" >&2
    exit 1
fi
if [ "${BASH_REMATCH[1]}" != "$signature" ]; then
    echo "openbench-check: FAILED: bench ${BASH_REMATCH[1]} nodes, the signature is $signature" >&2
    exit 1
fi
echo "openbench-check: make EXE=Quelta-dev built the engine; its bench: $bench"
