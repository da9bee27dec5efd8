#!/usr/bin/env bash
# Plays Quelta in a browser: builds the page when it is not built yet, then serves it on this
# machine with the headers that let the engine use threads, and prints its address.
# Usage: scripts/web-serve.sh [--port N] [--no-isolation]   (then open the address it prints)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build-web/page/index.html ] && [ -f build-web/page/engine/quelta-threads.wasm ] || scripts/web-build.sh
exec node web/serve.mjs "$@"
