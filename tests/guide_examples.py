#!/usr/bin/env python3
"""Runs the complete examples of docs/authoring.md and packaging/README.md and compares what they
print.

A complete example is a ```lisp block followed by the line "`tools/kvrun example.kv` prints:" and a
fenced block of the lines kvrun prints for it. Each example runs with kvrun under Wine in a scratch
folder of its own (the files it makes go there), all of them at once. An example that prints may
follow its block with the line "The PDF it prints holds, page by page (`pdftotext`):" and a fenced
block of one line a page, "page N: " and the words that pdftotext finds on it (clipped text is not
found); its last job is read back from the session's PDF queue (tools/print-session.sh), whose file
is removed before the example runs, once the queue holds no job, and read once it holds none again.
Such an example must be under "## Printing", whose examples run one after the other. A block
followed by the line "Packaged with this `manifest.kv` and run, it writes `FILE`:", a ```lisp
block of the manifest and a fenced block of the lines of FILE is a program unit: it is written
under the name the manifest's `units` form gives, packaged with kvpack, and the program is run,
in a scratch folder, where it must write FILE and end. The examples that use the clipboard run one
after the other, beside the others. The guide's `tools/kvpack` command of "Running a package" is
run too, into a scratch folder, and must make the program.
With --section NAME only the examples under a heading "## NAME" run, one after the other (and no
packaging); with --except NAME (given once or more) all others, at once. With --part K/N only every
Nth of those from the Kth runs (the packaging command with the first part), so that a long list
runs as several shorter tests. When the examples of "HTTP" are among them, the HTTP tests' server
(tests/services/http_server.py, on the loopback's port 80) answers them while they run, and the
environment's proxies are dropped. The examples of "Mail" run only by --section Mail with
--mail-library naming the tests' stand-in of MAPI32.dll: kvrun runs from a folder that holds a
copy of it, Wine's own library (which hands the mail to the host's mail composer) is barred, and
the stand-in is told to refuse mail to nobody@example.com; an example that sends mail must leave
the stand-in's log. Usage: guide_examples.py SOURCE-ROOT KVRUN.EXE KVPACK.EXE
[--section NAME | --except NAME...] [--part K/N] [--mail-library MAPI32.DLL]"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

MARKER = "`tools/kvrun example.kv` prints:"
PACKAGE_MARKER = re.compile(r"^Packaged with this `manifest\.kv` and run, it writes `([\w.-]+)`:$")
UNITS = re.compile(r'^\(units "([\w.-]+)"\)$', re.M)
CLIPBOARD = re.compile(r"\b(put-scrap|get-scrap|scrap-available\?)[\s)]|\([\w-]+ \((copy|cut|paste)\)\)")
PDF_MARKER = "The PDF it prints holds, page by page (`pdftotext`):"
PDF_TIMEOUT = 30  # seconds for the scheduler to write the job
GUIDES = ["docs/authoring.md", "packaging/README.md"]


def fenced_block(lines, j):
    """The lines of the fenced block that starts at or after line j, and the line after it."""
    while not lines[j].startswith("```"):
        j += 1
    end = lines.index("```", j + 1)
    return lines[j + 1:end], end + 1


def next_text(lines, j):
    """The first line from j on that is not blank, and its index."""
    while j < len(lines) and not lines[j].strip():
        j += 1
    return (lines[j].strip() if j < len(lines) else None), j


def examples(guide):
    """(line, section, source, expected lines, expected PDF lines or None, (manifest, file written)
    or None) of each complete example."""
    lines = open(guide, encoding="utf-8").read().split("\n")
    found, i, section = [], 0, ""
    while i < len(lines):
        if lines[i].startswith("## "):
            section = lines[i][3:].strip()
        if lines[i].strip() != "```lisp":
            i += 1
            continue
        start = i + 1
        end = next(k for k in range(start, len(lines)) if lines[k].strip() == "```")
        text, j = next_text(lines, end + 1)
        if text == MARKER:
            expected, after = fenced_block(lines, j + 1)
            text, j = next_text(lines, after)
            pdf = fenced_block(lines, j + 1)[0] if text == PDF_MARKER else None
            found.append((start, section, "\n".join(lines[start:end]) + "\n", expected, pdf, None))
        elif text and PACKAGE_MARKER.match(text):
            manifest, after = fenced_block(lines, j + 1)
            expected, _ = fenced_block(lines, after)
            package = ("\n".join(manifest) + "\n", PACKAGE_MARKER.match(text).group(1))
            found.append((start, section, "\n".join(lines[start:end]) + "\n", expected, None, package))
        i = end + 1
    return found


def run(wine_run, program, arguments, folder, environment=None):
    result = subprocess.run([wine_run, program] + arguments, cwd=folder, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=50, env=environment)
    return result.returncode, result.stdout.decode("latin-1").replace("\r", "")


def wait_for_idle_queue():
    """Waits, at most PDF_TIMEOUT, until the scheduler holds no job: an earlier example's job may
    still be on its way to the file."""
    for _ in range(PDF_TIMEOUT * 5):
        jobs = subprocess.run(["lpstat", "-o"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        if not jobs.strip():
            return
        time.sleep(0.2)


def printed_pages():
    """The words of each page of the PDF queue's last job, once the scheduler has written it whole;
    None when it has not within PDF_TIMEOUT."""
    path = os.environ.get("KAVREL_PRINT_OUTPUT", "")
    wait_for_idle_queue()
    for _ in range(PDF_TIMEOUT * 5):
        try:
            with open(path, "rb") as f:
                pdf = f.read()
        except OSError:
            pdf = b""
        if b"%%EOF" in pdf[-64:]:
            text = subprocess.run(["pdftotext", "-layout", path, "-"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL).stdout.decode("latin-1")
            pages = text.split("\f")[:-1]
            return [f"page {n}: " + " ".join(page.split()) for n, page in enumerate(pages, 1)]
        time.sleep(0.2)
    return None


def check_example(wine_run, kvrun, place, source, expected, pdf):
    if pdf is not None:
        if not os.environ.get("KAVREL_PRINT_OUTPUT"):
            return f"{place}: the example's PDF needs the session's PDF queue (KAVREL_PRINTER=1)"
        wait_for_idle_queue()
        if os.path.exists(os.environ["KAVREL_PRINT_OUTPUT"]):
            os.remove(os.environ["KAVREL_PRINT_OUTPUT"])
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "example.kv")
        with open(path, "w", encoding="latin-1") as f:
            f.write(source)
        mail_log = os.path.join(folder, "mapi.log")
        environment = dict(os.environ, KAVREL_MAPI_LOG="Z:" + mail_log)
        try:
            _, output = run(wine_run, kvrun, [path], folder, environment)
            # Wine's loader now and then ends before the program starts, writing nothing: once more.
            if not output:
                _, output = run(wine_run, kvrun, [path], folder, environment)
        except subprocess.TimeoutExpired:
            return f"{place}: the example did not end within 50 s"
        if "kavrel-send-mail" in source and not os.path.exists(mail_log):
            return f"{place}: the example's mail reached no stand-in of the mail library"
    actual = output.rstrip("\n").split("\n") if output else []
    if actual != expected:
        return (f"{place}: the example prints\n  " + "\n  ".join(actual) +
                "\ninstead of\n  " + "\n  ".join(expected))
    if pdf is None:
        return None
    pages = printed_pages()
    if pages is None:
        return f"{place}: the example's PDF did not come within {PDF_TIMEOUT} s"
    if pages != pdf:
        return (f"{place}: the example's PDF holds\n  " + "\n  ".join(pages) +
                "\ninstead of\n  " + "\n  ".join(pdf))
    return None


def check_package(wine_run, kvpack, place, unit, expected, package):
    """Packages the unit with the manifest, runs the program and compares the file it writes."""
    manifest, written = package
    names = UNITS.findall(manifest)
    if len(names) != 1:
        return f"{place}: the example's manifest names no one unit: (units \"NAME.kv\")"
    with tempfile.TemporaryDirectory() as folder:
        application = os.path.join(folder, "application")
        os.mkdir(application)
        for name, text in ((names[0], unit), ("manifest.kv", manifest)):
            with open(os.path.join(application, name), "w", encoding="latin-1") as f:
                f.write(text)
        program = os.path.join(folder, "program.exe")
        status, _ = run(wine_run, kvpack, ["Z:" + application + "/", "Z:" + program], folder)
        if status != 0 or not os.path.isfile(program):
            return f"{place}: kvpack ended with {status} and made no program of the example"
        try:
            status, _ = run(wine_run, program, [], folder)
        except subprocess.TimeoutExpired:
            return f"{place}: the example's program did not end within 50 s"
        try:
            with open(os.path.join(folder, written), encoding="latin-1") as f:
                actual = f.read().replace("\r", "").rstrip("\n").split("\n")
        except OSError:
            return f"{place}: the example's program ended with {status} and wrote no {written}"
    if actual != expected:
        return (f"{place}: the example's program writes\n  " + "\n  ".join(actual) +
                "\ninstead of\n  " + "\n  ".join(expected))
    return None


def check_packaging(root, wine_run, kvpack, guide):
    text = open(guide, encoding="utf-8").read()
    command = re.search(r"^tools/kvpack (\S+) (\S+)$", text[text.find("\n## Running a package\n"):], re.M)
    if not command:
        return "docs/authoring.md: no tools/kvpack command in \"Running a package\""
    with tempfile.TemporaryDirectory() as folder:
        output = os.path.join(folder, os.path.basename(command.group(2)))
        status, _ = run(wine_run, kvpack, ["Z:" + os.path.join(root, command.group(1)) + "/", "Z:" + output], folder)
        if status != 0 or not os.path.isfile(output):
            return f"docs/authoring.md: tools/kvpack {command.group(1)} ... ended with {status} and made no program"
    return None


def start_http_server(root, folder):
    """The HTTP tests' server, listening once this returns; None when it did not start."""
    for variable in ("http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy"):
        os.environ.pop(variable, None)
        os.environ.pop(variable.upper(), None)
    ready = os.path.join(folder, "ready")
    server = subprocess.Popen([sys.executable, "-B", os.path.join(root, "tests", "services", "http_server.py"),
                               os.path.join(folder, "requests.log"), ready, "1000"])
    for _ in range(100):
        if os.path.exists(ready):
            return server
        if server.poll() is not None:
            break
        time.sleep(0.1)
    server.kill()
    return None


def option_values(arguments, option):
    """The values given after each occurrence of the option, taken out of the arguments."""
    values = []
    while option in arguments:
        at = arguments.index(option)
        values.append(arguments[at + 1])
        del arguments[at:at + 2]
    return values


def main():
    arguments = sys.argv[1:]
    part, parts = 1, 1
    if "--part" in arguments:
        at = arguments.index("--part")
        part, parts = (int(number) for number in arguments[at + 1].split("/"))
        del arguments[at:at + 2]
    mail_library = (option_values(arguments, "--mail-library") or [None])[0]
    left_out = option_values(arguments, "--except")
    chosen = option_values(arguments, "--section")
    root, kvrun, kvpack = (os.path.abspath(argument) for argument in arguments[0:3])
    guide = os.path.join(root, "docs", "authoring.md")
    wine_run = os.path.join(root, "tools", "wine-run")
    every = [(f"{path}:{line}", section, source, expected, pdf, package) for path in GUIDES
             for line, section, source, expected, pdf, package in examples(os.path.join(root, path))]
    misplaced = [place for place, section, _, _, pdf, _ in every if pdf is not None and section != "Printing"]
    if misplaced:
        print("an example that reads its PDF back is not under \"## Printing\": " + ", ".join(misplaced))
        return 1
    found = [example for example in every
             if (example[1] in chosen if chosen else example[1] not in left_out)][part - 1::parts]
    if len(found) < 1:
        print("no complete example found in " + " or ".join(GUIDES))
        return 1
    if any(example[1] == "Mail" for example in found):
        # No example of mail may reach Wine's own library, and through it the host's composer.
        if chosen != ["Mail"] or not mail_library or not os.path.isfile(mail_library):
            print("the examples of \"Mail\" run alone with --mail-library naming the stand-in of MAPI32.dll")
            return 1
        overrides = os.environ.get("WINEDLLOVERRIDES", "")
        os.environ["WINEDLLOVERRIDES"] = (overrides + ";" if overrides else "") + "mapi32=n"
        os.environ["KAVREL_MAPI_FAIL"] = "nobody@example.com"
    with tempfile.TemporaryDirectory() as folder:
        server = None
        if any(example[1] == "HTTP" for example in found):
            server = start_http_server(root, folder)
            if not server:
                print("the HTTP tests' server did not start")
                return 1
        try:
            if mail_library:
                # The library's search path starts at the program's folder.
                shutil.copy(mail_library, os.path.join(folder, "MAPI32.dll"))
                kvrun = shutil.copy(kvrun, folder)
            return run_examples(root, wine_run, kvrun, kvpack, guide, found, bool(chosen), part)
        finally:
            if server:
                server.kill()
                server.wait()


def run_examples(root, wine_run, kvrun, kvpack, guide, found, one_section, part):
    """Runs the examples found, and the packaging command with the first part of several sections,
    and reports their faults: 0 when there are none."""
    # A section's examples run one after the other: those of "Printing" print on one queue, where
    # two programs starting a job at once may fail with a sharing violation (Print-Error 32).
    # The examples that use the clipboard run one after the other too: each would take the others'
    # text.
    def check(place, source, expected, pdf, package):
        if package:
            return check_package(wine_run, kvpack, place, source, expected, package)
        return check_example(wine_run, kvrun, place, source, expected, pdf)

    def check_in_turn(examples):
        return "\n".join(fault for fault in (check(*example) for example in examples) if fault) or None

    clipboard = [(place, source, expected, pdf, package) for place, _, source, expected, pdf, package in found
                 if CLIPBOARD.search(source)]
    others = [(place, source, expected, pdf, package) for place, _, source, expected, pdf, package in found
              if not CLIPBOARD.search(source)]
    workers = 1 if one_section else len(others) + 2
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        jobs = [pool.submit(check, *example) for example in others]
        if clipboard:
            jobs.append(pool.submit(check_in_turn, clipboard))
        if not one_section and part == 1:
            jobs.append(pool.submit(check_packaging, root, wine_run, kvpack, guide))
        faults = [job.result() for job in jobs]
    faults = [fault for fault in faults if fault]
    for fault in faults:
        print(fault)
    checked = "examples" if one_section or part != 1 else "examples and the packaging command"
    print(f"{len(found)} {checked} checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
