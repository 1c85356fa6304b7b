#!/usr/bin/env python3
"""Prints deb-src entries (deb822 format) for every Debian 'deb' entry of the machine's apt
sources: the same mirrors, suites, components and keys, so that `apt-get source` fetches
from where the machine's binary packages come from. Reads /etc/apt/sources.list and
/etc/apt/sources.list.d/ (both the one-line and the deb822 format)."""
import glob
import re

entries = []


def add(uris, suites, components, signed_by):
    entry = ["Types: deb-src", "URIs: " + uris, "Suites: " + suites, "Components: " + components]
    if signed_by:
        entry.append("Signed-By: " + signed_by)
    text = "\n".join(entry)
    if text not in entries:
        entries.append(text)


def is_debian(uri):
    return "debian" in uri


for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for stanza in re.split(r"\n\s*\n", text):
        fields = {}
        for line in stanza.splitlines():
            if not line.strip() or line.lstrip().startswith("#") or ":" not in line:
                continue
            key, value = line.split(":", 1)
            fields[key.strip().lower()] = value.strip()
        if fields.get("enabled", "yes").lower() == "no":
            continue
        if "deb" not in fields.get("types", "").split() or not is_debian(fields.get("uris", "")):
            continue
        add(fields["uris"], fields.get("suites", ""), fields.get("components", "main"), fields.get("signed-by", ""))

for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.readlines()
    except OSError:
        continue
    for line in lines:
        line = line.split("#", 1)[0].strip()
        m = re.match(r"^deb\s+(\[(?P<opts>[^\]]*)\]\s+)?(?P<uri>\S+)\s+(?P<suite>\S+)\s*(?P<comps>.*)$", line)
        if not m or not is_debian(m.group("uri")):
            continue
        signed = ""
        for opt in (m.group("opts") or "").split():
            if opt.startswith("signed-by="):
                signed = opt.split("=", 1)[1]
        add(m.group("uri"), m.group("suite"), m.group("comps") or "main", signed)

print("\n\n".join(entries))
