#!/usr/bin/env python3
"""Prints CTest name patterns that split a build's tests for tools/test.sh: the first line matches
the tests that run alone (RUN_SERIAL), the next GROUPS lines share those between GROUPS groups of
about equal time, by their COST (about their seconds; a test without one counts as 5). A session
runs its tests labelled `packaged` only once the deliverables are made, after its others: those
are shared first, so that each group has about its part of them as well as of the whole.

usage: alone_groups.py BUILD_DIR GROUPS"""
import json
import re
import subprocess
import sys

build_dir, groups = sys.argv[1], int(sys.argv[2])
listing = json.loads(subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                                    check=True, capture_output=True, text=True).stdout)
alone = []
for test in listing["tests"]:
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    if properties.get("RUN_SERIAL"):
        packaged = "packaged" in properties.get("LABELS", [])
        alone.append((packaged, float(properties.get("COST", 0)) or 5, test["name"]))


def pattern(names):
    return "^(" + "|".join(re.escape(name) for name in names) + ")$"


# The packaged tests, then the others, the longest first, each to the group with the least time so far.
shares = [[0, []] for _ in range(groups)]
for _, cost, name in sorted(alone, reverse=True):
    least = min(shares, key=lambda share: share[0])
    least[0] += cost
    least[1].append(name)
print(pattern(name for _, _, name in alone))
for _, names in shares:
    print(pattern(names))
