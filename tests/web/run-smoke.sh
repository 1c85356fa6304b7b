#!/usr/bin/env bash
# The suite's browser test (ctest: web_smoke). Plays the browser build in headless Chromium
# (tests/web/smoke.mjs). Skips, with a line that says why, when there is no browser build
# (scripts/build-web.sh makes one; it needs emscripten) or no Chromium; it tests the page as
# last built, so run scripts/build-web.sh first to test the current code.
#
#   bash tests/web/run-smoke.sh SOURCE_DIR
set -euo pipefail
src="$(cd "${1:-$(dirname "$0")/../..}" && pwd)"
site="${GQ_WEB_SITE:-$src/build-web/site}"
work="$src/build-web/test-node"
skip() {
    echo "SKIPPED: $*"
    exit 77
}

if [ ! -f "$site/index.html" ] || [ ! -f "$site/glimmerquest.wasm" ]; then
    if ! command -v emcc >/dev/null 2>&1; then
        skip "emscripten is not installed, so there is no browser build to test (bash scripts/build-web.sh installs it and builds the page)"
    fi
    skip "no browser build in $site yet (bash scripts/build-web.sh builds it)"
fi
chromium="${GQ_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}"
[ -n "$chromium" ] || skip "Chromium is not installed (apt-get install chromium)"
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || skip "Node.js and npm are not installed"

# The pinned driver (puppeteer-core, no browser download), installed once next to the build.
mkdir -p "$work"
if ! cmp -s "$src/tests/web/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules/puppeteer-core" ]; then
    cp "$src/tests/web/package.json" "$src/tests/web/package-lock.json" "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
cp "$src/tests/web/smoke.mjs" "$work/smoke.mjs"
echo "testing the browser build in $site (built $(date -r "$site/glimmerquest.wasm" '+%Y-%m-%d %H:%M'))"
check="$src/build-web/game/http-check"
[ -f "$check/http-check.js" ] || check=""
GQ_CHROMIUM="$chromium" exec node "$work/smoke.mjs" "$site" "$src/build-web/shots" $check
