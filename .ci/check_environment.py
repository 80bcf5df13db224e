#!/usr/bin/env python3
"""Checks that no C++ source changes the process environment.

setenv, unsetenv, putenv and clearenv (and Qt's qputenv, qunsetenv) are
unsafe while any other thread may read the environment: getenv takes no lock,
and our own threads, Qt's (QtTest's watchdog among them) and the C library's
read it. Our code changes what it and its children see through
gt::core::Environment instead; a child gets its variables at its spawn. A test
program changes the process environment only while it starts, through
tests/support/StartEnvironment.h, which refuses once a second thread runs.
Prints one line per call and exits 1 when there is any.
"""
import os
import re
import sys

from check_includes import cpp_sources

SOURCE_DIRS = ["gt", "tunnel", "svr", "app", "tools", "tests", "benchmarks"]
ALLOWED = {"tests/support/StartEnvironment.h"}
CALL = re.compile(r"\b(setenv|unsetenv|putenv|clearenv|qputenv|qunsetenv)\s*\(")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    for full, rel in cpp_sources(root, SOURCE_DIRS):
        if rel in ALLOWED:
            continue
        with open(full, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = CALL.search(line.split("//", 1)[0])
                if m:
                    faults.append("%s:%d: %s changes the process environment" % (rel, number, m.group(1)))
    for fault in faults:
        print(fault)
    if faults:
        print("environment: %d change(s) of the process environment; use gt::core::Environment (ScopedEnv in"
              " tests) or tests/support/StartEnvironment.h while a test program starts" % len(faults))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
