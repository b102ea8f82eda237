#!/usr/bin/env python3
"""Reads the map of the sources, ARCHITECTURE.md, and fails where it leads nowhere or astray.

Every path it names is in the tree; every C++ name it gives in backticks is found in the sources (a
name ending in N, as `DefineClassPrimitiveN`, stands for its numbered forms); each such name in a
row of the table of where the rules live is found in a file that row names. The primitive road
leaves the operations that compiled bodies answer in place to the header that lists them: the map
names that header, and the primitives the header lists in backticks are those the sources register
as answered in place, no more and no fewer. The table has a row for the rule of native code that keeps
values across an allocation, and that row names the test mode that finds a stale copy. Usage: architecture_check.py SOURCE-ROOT"""
import os
import re
import sys

MAP = "ARCHITECTURE.md"
IN_PLACE_HEADER = "kernel/compiled_body.h"
RULES_TABLE = "| Rules of | Where |"
KEPT_ACROSS_ROW = "a primitive that keeps values across an allocation"
STALE_COPY_MODE = "`KAVREL_GC_MOVE_ALL`"
SOURCE_FOLDERS = ["kernel", "storage", "graphics", "windows", "text", "services", "morva", "lexer", "start",
                  "packaging", "tools", "tests"]
PATH = re.compile(r"(?<![\w/.])((?:[a-z_0-9]+/)+[\w.-]*\w)(?![\w/])")
CPP_NAME = re.compile(r"`([A-Z][A-Za-z0-9_]*)`")
IN_PLACE_REGISTRATION = re.compile(r"Define(?:SmallInteger|Unary|Binary)Op\(\s*(?:\w+\.)?DefinePrimitive\w*\(\s*\"([^\"]+)\"")
REGISTRATION = re.compile(r"Define\w*Primitive\w*\([^\"()]*\"([^\"]+)\"")
BACKTICKED = re.compile(r"`([^`\s]+)`")


def read(root, path):
    with open(os.path.join(root, path), encoding="latin-1") as f:
        return f.read()


def sources(root):
    """Path and text of every C++ source of the tree."""
    found = {}
    for folder in SOURCE_FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if name.endswith((".h", ".cpp")):
                    path = os.path.relpath(os.path.join(directory, name), root)
                    found[path] = read(root, path)
    return found


def defines(words, name):
    """Whether the words hold the name; a trailing N stands for any number."""
    if name.endswith("N"):
        return any(re.fullmatch(re.escape(name[:-1]) + r"\d+", word) for word in words)
    return name in words


def rules_rows(text):
    """The rows of the table of where the rules live, after its head and its rule line."""
    lines = text.split("\n")
    start = lines.index(RULES_TABLE) + 2
    rows = []
    for line in lines[start:]:
        if not line.startswith("|"):
            break
        rows.append(line)
    return rows


def check(root):
    faults = []
    text = read(root, MAP)
    code = sources(root)
    everything = "\n".join(code.values())
    words = {path: set(re.findall(r"\w+", text)) for path, text in code.items()}
    every_word = set().union(*words.values())
    for path in sorted(set(PATH.findall(text))):
        if not os.path.exists(os.path.join(root, path)):
            faults.append(f"{MAP} names {path}, which is not in the tree")
    for name in sorted(set(CPP_NAME.findall(text))):
        if not defines(every_word, name):
            faults.append(f"{MAP} names `{name}`, which no source uses")
    if RULES_TABLE not in text.split("\n"):
        faults.append(f"{MAP} has no table of where the rules live ({RULES_TABLE})")
    else:
        for row in rules_rows(text):
            subject, where = row.strip("|").split("|", 1)
            files = [path for path in PATH.findall(where) if path in code]
            if not files:
                faults.append(f"{MAP}: the row \"{subject.strip()}\" names no source of the tree")
            for name in CPP_NAME.findall(where):
                if not any(defines(words[path], name) for path in files):
                    faults.append(f"{MAP}: `{name}` is in none of {', '.join(files)}, the files of the row "
                                  f"\"{subject.strip()}\"")
        kept_across = [row for row in rules_rows(text)
                       if row.strip("|").split("|", 1)[0].strip() == KEPT_ACROSS_ROW]
        if not kept_across:
            faults.append(f"{MAP} has no row for \"{KEPT_ACROSS_ROW}\"")
        elif STALE_COPY_MODE not in kept_across[0]:
            faults.append(f"{MAP}: the row \"{KEPT_ACROSS_ROW}\" does not name {STALE_COPY_MODE}, "
                          "the mode that finds a stale copy")
    if IN_PLACE_HEADER not in text:
        faults.append(f"{MAP} does not point to {IN_PLACE_HEADER}, the list of the operations answered in place")
    registered = set(REGISTRATION.findall(everything))
    in_place = set(IN_PLACE_REGISTRATION.findall(everything))
    if not in_place:
        faults.append("no primitive is registered as answered in place: the registrations' form has changed")
    listed = {name for name in BACKTICKED.findall(code[IN_PLACE_HEADER]) if name in registered}
    for name in sorted(in_place - listed):
        faults.append(f"{IN_PLACE_HEADER} does not list `{name}`, which is answered in place")
    for name in sorted(listed - in_place):
        faults.append(f"{IN_PLACE_HEADER} lists `{name}`, which is not answered in place")
    return faults


def main():
    faults = check(os.path.abspath(sys.argv[1]))
    for fault in faults:
        print(fault)
    print(f"{MAP}: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
