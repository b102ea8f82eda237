#!/usr/bin/env python3
"""Prints CTest name patterns that split a build's tests for tools/test.sh: the first line matches
the tests that run alone (RUN_SERIAL), the next GROUPS lines split those, in the order they were
added, into GROUPS groups of about equal count.

usage: alone_groups.py BUILD_DIR GROUPS"""
import json
import re
import subprocess
import sys

build_dir, groups = sys.argv[1], int(sys.argv[2])
listing = json.loads(subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                                    check=True, capture_output=True, text=True).stdout)
alone = [test["name"] for test in listing["tests"]
         if any(p["name"] == "RUN_SERIAL" and p["value"] for p in test.get("properties", []))]


def pattern(names):
    return "^(" + "|".join(re.escape(name) for name in names) + ")$"


print(pattern(alone))
for group in range(groups):
    print(pattern(alone[group::groups]))
