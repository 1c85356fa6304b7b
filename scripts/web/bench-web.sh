#!/usr/bin/env bash
# Benchmark figures of the browser build next to the native one on this machine: download
# size, time to the first menu frame, and a play scene's frame time (tests/web/bench.mjs),
# then the native game's frame time in the same scene (a window under Xvfb, drawn every frame).
# Needs a browser build (bash scripts/build-web.sh) and Chromium.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=build-web/test-node
mkdir -p "$work"
if ! cmp -s tests/web/package-lock.json "$work/package-lock.json" || [ ! -d "$work/node_modules/puppeteer-core" ]; then
    cp tests/web/package.json tests/web/package-lock.json "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
cp tests/web/bench.mjs "$work/bench.mjs"
echo "== browser build"
node "$work/bench.mjs" build-web/site
echo "== native build, theme 0's level in a window under Xvfb, 600 frames"
data="$(mktemp -d)"
xvfb-run -a -s "-screen 0 1280x1024x24" ./build/glimmerquest --scene 1 --frames 600 --data-dir "$data" 2>&1 | tail -1
rm -rf "$data"
