#!/bin/sh
# Answers of a loopback server of the test's own (http_server.py) read by a Kavrel program: its
# output against the expected one; the requests the server received (address, request line and
# body size) against PROGRAM.requests when there is one; every bigN.bin the program wrote against
# the server's body of N bytes; the times the program wrote to times.txt shown.
# Usage: http_answers.sh KVRUN PROGRAM.kv
set -eu
kvrun=$1
program=$2
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../tools/wine-run"
. "$here/loopback_server.sh"
start_loopback_server 1000
cd "$work"
"$wine_run" "$kvrun" "$program" | tr -d '\r' > output
diff -u "${program%.kv}.out" output
[ -e times.txt ] && tr '\r' '\n' < times.txt
# -B: importing the server writes no compiled copy of it into the source tree.
/usr/bin/python3 -B - "$here" "${program%.kv}.requests" <<'CHECK'
import glob, os, sys
sys.path.insert(0, sys.argv[1])
from http_server import big_body
failures = 0
if os.path.exists(sys.argv[2]):
    log = open("requests.log", "rb").read()
    received = []
    for part in log.split(b"=== to ")[1:]:
        address, raw = part.split(b"\n", 1)
        raw = raw[: -len(b"\n=== end\n")]
        head, _, body = raw.partition(b"\r\n\r\n")
        line = head.split(b"\r\n", 1)[0].decode("latin-1")
        received.append("%s %s %d" % (address.decode(), line, len(body)))
    expected = [line for line in open(sys.argv[2]).read().splitlines() if line and not line.startswith("#")]
    if received != expected:
        print("the server received:")
        print("\n".join(received))
        failures += 1
for name in sorted(glob.glob("big*.bin")):
    size = int(name[3:-4])
    if open(name, "rb").read() != big_body(size):
        print("%s differs from the server's body of %d bytes" % (name, size))
        failures += 1
sys.exit(1 if failures else 0)
CHECK
