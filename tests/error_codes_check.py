#!/usr/bin/env python3
"""Every error code the runtime raises is explained in docs/authoring.md, and the guide explains no
code the runtime does not raise.

The codes are read from the sources: each call of RaiseError (kernel errors, kind 1010) and of
RaiseDatabaseError (record database errors, kind 1011), with the code given as a name of the
numbers' one home (`kName = 12`): kernel/error_codes.h for the kernel's, storage/database.h for the
databases'. A code argument of any other form (a number, a name defined elsewhere) fails the check
until it is looked at. A file that includes kernel/error_codes.h names one of its numbers: the
header is for the files that raise a number or look for one. The guide's tables are those under the
headings "Kernel errors" and "Record database errors" of its "Errors" section.
Usage: error_codes_check.py SOURCE-ROOT"""
import os
import re
import sys

from authoring_check import sources  # the runtime's sources, comments taken out

RAISERS = {"RaiseError": "kernel", "RaiseDatabaseError": "database"}
HOMES = {"kernel": "kernel/error_codes.h", "database": "storage/database.h"}
HEADINGS = {"kernel": "Kernel errors", "database": "Record database errors"}


def raised_codes(root):
    texts = list(sources(root))
    homes = {path: kind for kind, path in HOMES.items()}
    constants = {kind: {} for kind in HOMES}
    for path, text in texts:
        if path.replace(os.sep, "/") in homes:
            for name, number in re.findall(r"\b(k\w+)\s*=\s*(\d+)\b", text):
                constants[homes[path.replace(os.sep, "/")]][name] = int(number)
    raised = {"kernel": {}, "database": {}}
    faults = [f"{HOMES[kind]}: no number named there" for kind in HOMES if not constants[kind]]
    call = re.compile(r"(?<![\w:.])(" + "|".join(RAISERS) + r")\(\s*([^,()]+?)\s*,")
    for path, text in texts:
        for m in call.finditer(text):
            kind, argument = RAISERS[m.group(1)], m.group(2)
            line = text.count("\n", 0, m.start()) + 1
            if re.match(r"^int32_t\s+\w+$", argument):
                continue  # the function's own definition
            if argument not in constants[kind]:
                faults.append(f"{path}:{line}: {m.group(1)} with the code {argument}, which is no name of "
                              f"{HOMES[kind]}")
                continue
            raised[kind].setdefault(constants[kind][argument], []).append(f"{path}:{line}")
    kernel_names = re.compile(r"\b(" + "|".join(constants["kernel"]) + r")\b")
    for path, text in texts:
        if re.search(r'#include\s+"kernel/error_codes\.h"', text) and not kernel_names.search(text):
            faults.append(f"{path}: includes {HOMES['kernel']} and names none of its numbers")
    return raised, faults


def explained(guide_path):
    """The codes in the first column of the tables under each heading of the Errors section."""
    listed = {kind: set() for kind in HEADINGS}
    section, kind = False, None
    with open(guide_path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                section, kind = line.startswith("## Errors"), None
            elif section and line.startswith("### "):
                kind = next((k for k, heading in HEADINGS.items() if line[4:].startswith(heading)), None)
            m = re.match(r"^\|\s*(\d+)\s*\|", line)
            if kind and m:
                listed[kind].add(int(m.group(1)))
    return listed


def main():
    root = sys.argv[1]
    raised, faults = raised_codes(root)
    listed = explained(os.path.join(root, "docs", "authoring.md"))
    for kind, heading in HEADINGS.items():
        for code in sorted(set(raised[kind]) - listed[kind]):
            faults.append(f"{heading} {code} is raised ({', '.join(raised[kind][code][:3])}) "
                          "but docs/authoring.md does not explain it")
        for code in sorted(listed[kind] - set(raised[kind])):
            faults.append(f"docs/authoring.md explains {heading.lower()} {code}, which the runtime does not raise")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
