#!/usr/bin/env bash
# Installs what the browser build needs besides the desktop build's packages, and nothing
# that is already there: Debian's emscripten, the tools that fetch and unpack Debian source
# packages, and tclsh (SQLite's build generates its one-file source with it). `apt-get source`
# needs deb-src entries: when there are none, they are added for the same mirrors and suites
# as the machine's own entries (/etc/apt/sources.list.d/glimmerquest-deb-src.sources).
# Runs as root, or through sudo.
set -euo pipefail
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

packages=(emscripten dpkg-dev tcl xz-utils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=0
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    updated=1
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -z "$(apt-cache showsrc libsdl2 2>/dev/null | head -1)" ] && [ "$updated" -eq 0 ]; then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
fi
if [ -z "$(apt-cache showsrc libsdl2 2>/dev/null | head -1)" ]; then
    list="$(python3 "$(dirname "$0")/deb-src-entries.py")"
    if [ -z "$list" ]; then
        echo "error: no Debian entry in the apt sources to add a deb-src entry for; add one by hand" >&2
        exit 1
    fi
    echo "adding deb-src entries for Debian's source packages:"
    echo "$list" | sed 's/^/  /'
    echo "$list" | "${as_root[@]}" tee /etc/apt/sources.list.d/glimmerquest-deb-src.sources >/dev/null
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
fi
