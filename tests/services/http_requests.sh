#!/bin/sh
# HTTP requests of the runtime against a loopback server of its own: the Kavrel source's output
# against the expected one, and the raw bytes of the requests as the server received them.
# Usage: http_requests.sh KVRUN
set -eu
kvrun=$1
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../tools/wine-run"
requests=9  # the requests of http_requests.kv that reach a server
. "$here/loopback_server.sh"
start_loopback_server "$requests"
cd "$work"
"$wine_run" "$kvrun" "$here/http_requests.kv" | tr -d '\r' > output
diff -u "$here/http_requests.out" output
/usr/bin/python3 - "$work/requests.log" <<'CHECK'
import sys
log = open(sys.argv[1], "rb").read()
requests = [part.split(b"\n", 1) for part in log.split(b"=== to ")[1:]]
requests = [(address.decode(), raw[: -len(b"\n=== end\n")]) for address, raw in requests]
failures = []
def expect(condition, what):
    if not condition:
        failures.append(what)
expect(len(requests) == 9, "nine requests, not %d" % len(requests))
address, raw = requests[0]
# WinINet takes the caller's header block apart and writes each line anew: the default block's two
# blanks after "Content-Length:" arrive as one.
for line in (b"POST /post HTTP/1.1\r\n", b"\r\nMime-Version: 1.0\r\n",
             b"\r\nContent-Type: application/x-www-form-urlencoded\r\n", b"\r\nUser-Agent: Kavrel\r\n",
             b"\r\nContent-Length: 5\r\n", b"\r\nHost: 127.0.0.1\r\n", b"\r\nCache-Control: no-cache\r\n",
             b"\r\nConnection: Keep-Alive\r\n"):
    expect(line in raw, "the post carries %r" % line)
expect(raw.endswith(b"\r\n\r\nabcde"), "the post ends in its body")
expect(address == "127.0.0.1", "the post went to 127.0.0.1")
address, raw = requests[1]
expect(address == "127.0.0.2" and raw.startswith(b"PUT /post HTTP/1.1\r\n"), "the put went to 127.0.0.2")
expect(b"\r\nX-Kavrel-Test: 1\r\n" in raw and b"Mime-Version" not in raw, "the put carries the caller's headers alone")
expect(raw.endswith(b"\r\n\r\nfrom a handle"), "the put's body is the handle's")
address, raw = requests[2]
expect(address == "127.0.0.1" and b"\r\nHost: 127.0.0.1\r\n" in raw, "the open connection carried the get")
expect(requests[3][0] == "127.0.0.2", "without a connection the get went to the server it names")
for failure in failures:
    print("requests.log:", failure)
if failures:
    print(log.decode("latin-1"))
sys.exit(1 if failures else 0)
CHECK
