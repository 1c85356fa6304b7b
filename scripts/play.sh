#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in a window. With no display, the
# window opens on a virtual one (Xvfb). Extra arguments go to the game (see --help).
#
#   bash scripts/play.sh --ads [EXAMPLE]   also starts the development configuration host
#                                          (scripts/config-host.py) with the example folder
#                                          EXAMPLE of content/remote (default ads-on) and
#                                          plays as Android, trusting the host's certificate.
set -euo pipefail
cd "$(dirname "$0")/.."

example=""
if [ "${1:-}" = "--ads" ]; then
  example="ads-on"
  shift
  if [ -n "${1:-}" ] && [ -d "content/remote/$1" ]; then
    example="$1"
    shift
  fi
fi

bash scripts/build.sh

run() {
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    ./build/glimmerquest "$@"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" ./build/glimmerquest "$@"
  fi
}

if [ -z "$example" ]; then
  run "$@"
  exit
fi

state="$(mktemp -d)"
python3 scripts/config-host.py --example "$example" --port 0 --state "$state" >"$state/host.out" &
host=$!
trap 'kill "$host" 2>/dev/null; wait "$host" 2>/dev/null; rm -rf "$state"' EXIT
for _ in $(seq 100); do
  grep -q '^ready' "$state/host.out" 2>/dev/null && break
  kill -0 "$host" 2>/dev/null || { echo "play.sh: the configuration host did not start" >&2; exit 1; }
  sleep 0.1
done
port="$(awk '$1 == "port" { print $2 }' "$state/host.out")"
[ -n "$port" ] || { echo "play.sh: the configuration host reported no port" >&2; exit 1; }
run --platform android --remote-host "127.0.0.1:$port" --ca-file "$state/ca.pem" "$@"
