#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in a window. With no display, the
# window opens on a virtual one (Xvfb). Extra arguments go to the game (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/glimmerquest "$@"
else
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/glimmerquest "$@"
fi
