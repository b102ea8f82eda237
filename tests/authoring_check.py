#!/usr/bin/env python3
"""Every selector the runtime sends to language objects, and every global function it calls, is
listed in docs/authoring.md, and the guide lists nothing the runtime does not send.

The sends are read from the sources: each call of Send, SendEvent, CallFunction and of the
functions that hand a selector on to them. The selector argument is resolved through the tables
that intern the runtime's symbols ({&s.member, "name"} and member = InternSymbol("name")). A
selector that does not resolve must be one the program supplies (a process function, a sort key,
a message given to a primitive): those sites are listed below, so that a new send whose selector
the check cannot see fails until it is looked at. Usage: authoring_check.py SOURCE-ROOT"""
import os
import re
import sys

FLOORS = ["kernel", "storage", "graphics", "windows", "text", "services", "morva", "lexer", "start"]

# The functions that send, with the position of their selector (or function) argument.
SENDERS = {
    "Send": (1,), "SendEvent": (1,), "CallFunction": (0,), "CallIfDefined": (0,),
    # They hand their selector arguments on to one of the above.
    "SendToView": (1,), "SendTo": (1,), "SendStep": (0,), "SendActivation": (0,), "SendPoint": (1,),
    "OnCaptionPress": (1,),
    "AskStep": (1,), "RequestDelta": (3, 4), "FindInChildren": (0,), "ForEachChild": (0,),
    "WithTextStyle": (2,), "SendFromView": (2,), "CallFromView": (1,),
}

# Sites whose selector is a variable: the forwarders above passing their parameter on, and
# functions or messages that the program itself supplies. (file, argument text).
SUPPLIED = {
    ("kernel/send.cpp", "function"),            # a find-link function given to a linked slot
    ("kernel/reader_macros.cpp", "entry"),      # a reader macro of the program's stream object
    ("kernel/kprocess.cpp", "function"),        # a process's function
    ("kernel/search.cpp", "delimiter"), ("kernel/eval_primitives.cpp", "test"),
    ("kernel/eval_primitives.cpp", "function"), ("kernel/sort.cpp", "key"),
    ("kernel/sort.cpp", "unique"), ("kernel/sort.cpp", "predicate_"), ("kernel/heap.cpp", "function"),
    ("kernel/slots.cpp", "writer"), ("kernel/slots.cpp", "reader"), ("kernel/stream.cpp", "fn"),
    ("kernel/list.cpp", "key"), ("kernel/list.cpp", "test"), ("kernel/reader.cpp", "fn"),
    ("kernel/hash.cpp", "function"), ("kernel/list_primitives.cpp", "predicate"),
    ("kernel/list_primitives.cpp", "filter"), ("kernel/list_primitives.cpp", "better"),
    ("kernel/list_primitives.cpp", "function"), ("storage/file_dialogs.cpp", "function"),
    ("storage/database_primitives.cpp", "function"), ("storage/resource_primitives.cpp", "callback"),
    ("graphics/grafport.cpp", "function"), ("graphics/color.cpp", "function"),
    ("graphics/text_style.cpp", "function"), ("graphics/pen.cpp", "function"),
    ("graphics/font.cpp", "message"),           # with-text-style's message
    ("windows/printing.cpp", "symbol"),         # CallIfDefined's parameter
    ("windows/printing.cpp", "function"), ("windows/window_port.cpp", "function"),
    ("windows/table.cpp", "key"), ("windows/table_drawing.cpp", "show"),
    ("windows/table_drawing.cpp", "painter"), ("text/plain_text_methods.cpp", "function"),
    ("text/plain_text_editing.cpp", "function"), ("text/styled_text_methods.cpp", "function"), ("services/internet.cpp", "fail"),
    ("services/internet.cpp", "ok"), ("lexer/charset.cpp", "function"),
    ("lexer/automaton.cpp", "function"),
    ("services/sound_device.cpp", "selector"),  # the completion message the program gave
    ("windows/window_tree.cpp", "message"),     # for-each-child and find-in-children's message
    ("windows/window_tree.cpp", "selector"), ("windows/event.cpp", "selector"),
    ("windows/window_procs.cpp", "selector"), ("windows/mouse.cpp", "selector"),
    ("windows/scroll.cpp", "selector"), ("windows/scroll.cpp", "lineSelector"),
    ("windows/scroll.cpp", "pageSelector"), ("windows/appl.cpp", "selector"),
    ("windows/window_methods.cpp", "message"),  # for-each-child and find-in-children's message
    ("text/view_checks.h", "selector"), ("text/view_checks.h", "function"),
}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def arguments(text, start):
    """The top-level arguments of the call whose '(' is at start, and the index after ')'."""
    depth, args, current, i = 0, [], "", start
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            current += text[i:j + 1]
            i = j + 1
            continue
        if c in "([{":
            depth += 1
            if depth > 1:
                current += c
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(current.strip())
                return args, i + 1
            current += c
        elif c == "," and depth == 1:
            args.append(current.strip())
            current = ""
        else:
            current += c
        i += 1
    return args, i


def sources(root):
    for floor in FLOORS:
        for folder, _, files in os.walk(os.path.join(root, floor)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    with open(path, encoding="latin-1") as f:
                        yield os.path.relpath(path, root), strip_comments(f.read())


def symbol_names(texts):
    names = {}
    for _, text in texts:
        for member, name in re.findall(r"\{\s*&\s*(?:\w+\s*(?:\.|->)\s*)?(\w+)\s*,\s*\"([^\"]+)\"\s*\}", text):
            names.setdefault(member, set()).add(name)
        for member, name in re.findall(r"\b(\w+)\s*=\s*InternSymbol\(\s*\"([^\"]+)\"\s*\)", text):
            names.setdefault(member, set()).add(name)
        # symbols = Struct{InternSymbol("a"), ...}: paired with the struct's Value members in order.
        for m in re.finditer(r"=\s*(\w+)\s*\{\s*Intern", text):
            body = re.search(r"struct\s+" + m.group(1) + r"\s*\{(.*?)\};", text, re.S)
            if not body:
                continue
            members = [w for decl in re.findall(r"Value\s+([^;]*);", body.group(1))
                       for w in re.findall(r"\w+", decl)]
            values, _ = arguments(text, m.end() - len("Intern") - 1)
            for member, value in zip(members, values):
                name = re.match(r"InternSymbol\(\"([^\"]+)\"\)$", value)
                if name:
                    names.setdefault(member, set()).add(name.group(1))
    return names


def referenced_names(names, expression):
    found = set()
    for token in re.findall(r"\b(\w+)\b(?!\s*\()", expression):
        found |= {name for name in names.get(token, ()) if not name.startswith(":")}
    return found


def selector_names(names, text, position, path, arg):
    """The interned names a selector argument can stand for: those its expression names (a
    symbol, or the symbols of a conditional), or those of the local variable it is, set in the
    lines just before the call. None for a selector the program supplies."""
    before = text[:position]
    locals_ = list(re.finditer(r"\bValue\s+" + re.escape(arg) + r"\s*=([^;]*);", before))
    if locals_ and before.count("\n", locals_[-1].start()) < 40:
        found = referenced_names(names, locals_[-1].group(1))
        if found or (path, arg) in SUPPLIED:
            return found
    if (path, arg) in SUPPLIED:
        return set()
    return referenced_names(names, arg) or None


def sent_selectors(root):
    texts = list(sources(root))
    names = symbol_names(texts)
    sent, faults = {}, []
    call = re.compile(r"(?<![\w:.])(" + "|".join(SENDERS) + r")\s*\(")
    for path, text in texts:
        for m in call.finditer(text):
            args, _ = arguments(text, m.end() - 1)
            line = text.count("\n", 0, m.start()) + 1
            for position in SENDERS[m.group(1)]:
                if len(args) <= position:
                    continue
                arg = args[position]
                if re.match(r"^(const\s+)?[\w:]+[\s*&]+\w+$", arg):
                    continue  # the function's own declaration
                found = selector_names(names, text, m.start(), path, arg)
                if found is None:
                    faults.append(f"{path}:{line}: {m.group(1)} with the selector {arg}, which this check cannot name")
                for name in found or ():
                    sent.setdefault(name, []).append(f"{path}:{line}")
    return sent, faults


def documented(guide_path):
    """The selectors named in the first column of the guide's tables of events and functions."""
    listed, inside = set(), False
    with open(guide_path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                inside = line.startswith("## What the runtime sends")
            m = re.match(r"^\|\s*`([^`]+)`", line)
            if inside and m:
                listed.add(m.group(1).split()[0])
    return listed


def main():
    root = sys.argv[1]
    sent, faults = sent_selectors(root)
    listed = documented(os.path.join(root, "docs", "authoring.md"))
    for name in sorted(set(sent) - listed):
        faults.append(f"`{name}` is sent ({', '.join(sent[name])}) but docs/authoring.md does not list it")
    for name in sorted(listed - set(sent)):
        faults.append(f"docs/authoring.md lists `{name}`, which the runtime does not send")
    if len(sys.argv) > 2:
        for name in sorted(sent):
            print(name, " ".join(sent[name]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
