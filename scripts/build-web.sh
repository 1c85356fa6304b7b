#!/usr/bin/env bash
# Builds the browser version of the game into build-web/site/: one page (index.html), the
# game's WebAssembly and its JavaScript, and the packed assets. Any static web server can
# serve that folder, for example:
#
#   python3 -m http.server --directory build-web/site 8000     (then open http://localhost:8000/)
#
# Installs what is missing (emscripten and the tools to fetch Debian's sources), builds the
# libraries from Debian's source packages the first time (about ten minutes; cached in
# build-web/libs, so later runs take seconds), draws the assets with the desktop build's
# asset pipeline (build/), and compiles the game with emscripten (build-web/game).
# Runs as root, or through sudo, for the installs.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="${GQ_JOBS:-$(nproc)}"
[ "$jobs" -gt 8 ] && jobs=8
export GQ_JOBS="$jobs"

bash scripts/install-deps.sh
bash scripts/web/install-web-deps.sh
# emscripten's JavaScript tools need Debian's node modules (acorn), which a Node.js from
# elsewhere does not look for by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

bash scripts/web/build-libs.sh build-web/libs

# The assets: drawn by the desktop build's tools, exactly as the desktop game loads them.
generator=()
[ -f build/CMakeCache.txt ] || generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target gq_assets gq_settings

generator=()
[ -f build-web/game/CMakeCache.txt ] || generator=(-G Ninja)
emcmake cmake -S . -B build-web/game "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DGQ_WEB_PREFIX="$root/build-web/libs/prefix" -DGQ_WEB_ASSETS="$root/build/assets" \
    -DGQ_WEB_SITE="$root/build-web/site" >/dev/null
cmake --build build-web/game -j "$jobs"

echo "The page is in build-web/site; serve it with:"
echo "  python3 -m http.server --directory build-web/site 8000"
