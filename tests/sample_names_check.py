#!/usr/bin/env python3
"""The table of packaging/README.md, "The window sample's names", lists the global names that each
unit of packaging/window_sample defines at its top level, and no other: an application that copies a
unit learns from it which of its own names the unit would take. Usage: sample_names_check.py
SOURCE-ROOT"""
import os
import re
import sys

DEFINE = re.compile(r"^\(define \(?([^\s()]+)", re.M)
ROW = re.compile(r"^\| `([\w.-]+\.kv)` \| (.*) \|$", re.M)


def main():
    root = sys.argv[1]
    readme = open(os.path.join(root, "packaging", "README.md"), encoding="utf-8").read()
    start = readme.find("\n## The window sample's names\n")
    if start < 0:
        print("packaging/README.md has no section \"The window sample's names\"")
        return 1
    section = readme[start:readme.find("\n## ", start + 1)]
    listed = {unit: re.findall(r"`([^`]+)`", names) for unit, names in ROW.findall(section)}
    folder = os.path.join(root, "packaging", "window_sample")
    units = sorted(name for name in os.listdir(folder) if name.endswith(".kv") and name != "manifest.kv")
    faults = []
    for unit in units:
        defined = DEFINE.findall(open(os.path.join(folder, unit), encoding="latin-1").read())
        names = listed.pop(unit, None)
        if names is None:
            faults.append(f"{unit}: no row in the table")
        elif names != defined:
            faults.append(f"{unit}: the table lists {names}, the unit defines {defined}")
    faults += [f"{unit}: a row for a unit that is not there" for unit in listed]
    for fault in faults:
        print("packaging/README.md, \"The window sample's names\": " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
