#!/usr/bin/env python3
"""Checks that the keys of the user settings that both programs use are
spelled in one place.

properties.cfg is written by the desktop client and read by the service
program; the entries they share ("device.id", "device.token",
"net.local_ip") are named only in tunnel/api/SharedSettings.h, and the
client reads and writes them only through app/DeviceBinding. A string literal
of one of those keys anywhere else in the programs' sources (gt, tunnel, svr,
app; comments do not count, tests may spell them) is reported, and so is an
include of SharedSettings.h in the client (app) beside DeviceBinding's own.
Prints one line per stray key and exits 1 when there is any.
"""
import os
import re
import sys

KEYS = ("device.id", "device.token", "net.local_ip")
HOME = "tunnel/api/SharedSettings.h"
SOURCE_DIRS = ["gt", "tunnel", "svr", "app"]
CLIENT_READER = ("app/DeviceBinding.h", "app/DeviceBinding.cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"%s"' % re.escape(HOME))


def literals(text):
    """(line, literal text) of every string literal outside comments."""
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c in "\"'":
            start, i = i + 1, i + 1
            while i < n and text[i] != c and text[i] != "\n":
                i += 2 if text[i] == "\\" else 1
            if c == '"':
                yield line, text[start:i]
            i += 1
        else:
            i += 1


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root)
                if rel == HOME:
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                if rel.startswith("app/") and rel not in CLIENT_READER:
                    for number, line in enumerate(text.split("\n"), 1):
                        if INCLUDE.match(line):
                            faults.append("%s:%d: the client reads and writes the shared settings through"
                                          " app/DeviceBinding, not %s" % (rel, number, HOME))
                for number, literal in literals(text):
                    if literal in KEYS:
                        faults.append("%s:%d: spells the settings key \"%s\"; use tunnel::SharedSettings"
                                      " (app: DeviceBinding)" % (rel, number, literal))
    for fault in faults:
        print(fault)
    if faults:
        print("settings keys: %d fault(s); both programs name the shared entries of properties.cfg"
              " from %s" % (len(faults), HOME))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
