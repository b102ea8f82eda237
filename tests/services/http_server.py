#!/usr/bin/env python3
"""A loopback HTTP server for the tests of HTTP requests.

Listens on 127.0.0.1:80 and 127.0.0.2:80, on 127.77.7.9:443 as an https server that accepts
connections and holds them without a word (never answering a handshake), and on 127.77.7.10:80 with
a listen queue it fills itself and never accepts from (a connection's SYN is dropped, as by a host
behind a firewall: connecting waits until the client gives up); logs each request's raw
bytes with the address it came to ("kept" after it when it came on a connection kept from an
earlier answer, "dropped" when it was dropped unread), answers from a table by path or with one of
the faulty answers below, and ends after the given number of requests or 130 s. Each connection
is closed after its answer unless its path begins with /kept/. When a port cannot be had (another
program listens there, on that address or on every address), it ends at once with one line that names
the port and the program.
Usage: http_server.py LOG READY-FILE REQUESTS
"""
import errno
import random
import re
import select
import selectors
import socket
import struct
import subprocess
import sys
import threading
import time

ADDRESSES = ("127.0.0.1", "127.0.0.2")
PORT = 80
HELD = ("127.77.7.9", 443)
FULL = ("127.77.7.10", 80)
LIFETIME = 130.0
DROP_PAUSE = 0.2  # seconds a dropped request waits unread
SEND_LIMIT = 100.0  # seconds an answer may take to send, within the lifetime

# path: (status line, headers, body)
ANSWERS = {
    "/text": ("200 OK", [("Content-Type", "text/plain")], b"hello"),
    "/post": ("200 OK", [("Content-Type", "text/plain")], b"got it"),
    "/empty": ("200 OK", [("Content-Type", "text/html")], b""),
    "/notype": ("200 OK", [], b"untyped"),
    "/missing": ("404 Not Found", [("Content-Type", "text/plain")], b"not found here"),
    # The pages of the authors' guide's example of HTTP: a feed, a server's error page.
    "/news/feed.xml": ("200 OK", [("Content-Type", "application/rss+xml")],
                       b'<?xml version="1.0"?><rss version="2.0"><channel><title>News</title></channel></rss>'),
    "/news/busy": ("500 Internal Server Error", [("Content-Type", "text/html")], b"<html>Try again later</html>"),
}


def receive(connection, flags=0):
    """What the connection holds next; nothing once the client left or fell silent."""
    try:
        return connection.recv(65536, flags)
    except OSError:
        return b""


# Held while an entry is written, and by a slow reader (below) from before its answer until its entry
# is in: the client's next request, which follows the answer, is logged after it.
LOG_LOCK = threading.RLock()


def log_request(log, where, *parts):
    """Logs a request's bytes, given in parts (a body of megabytes is not copied to join them), with
    the address it came to."""
    with LOG_LOCK:
        log.write(b"=== to " + where.encode() + b"\n")
        for part in parts:
            log.write(part)
        log.write(b"\n=== end\n")
        log.flush()


def receive_at_most(connection, count):
    """Up to count bytes the connection holds next; nothing once the client left or fell silent."""
    try:
        return connection.recv(count)
    except OSError:
        return b""


def content_length(head):
    """The body length a request's head names; 0 when it names none."""
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return int(value.strip() or b"0")
    return 0


def read_request(connection):
    """The request's whole bytes: its head and as many body bytes as its Content-Length names."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = receive(connection)
        if not chunk:
            return data
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = content_length(head)
    body = bytearray(rest)  # grown in place: adding to bytes copies the whole body each time
    while len(body) < length:
        chunk = receive(connection)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + bytes(body)


def peek_head(connection):
    """The request's head as it waits, unread, on the connection (all of it within a second)."""
    data = b""
    for _ in range(100):
        data = receive(connection, socket.MSG_PEEK)
        if not data or b"\r\n\r\n" in data:
            break
        time.sleep(0.01)
    return data.partition(b"\r\n\r\n")[0]


def path_of(request):
    return request.split(b" ", 2)[1].decode("latin-1") if request.count(b" ") >= 2 else ""


def head(status, headers):
    return ("\r\n".join(["HTTP/1.1 " + status] + ["%s: %s" % h for h in headers]) + "\r\n\r\n").encode()


def answer(path, close=True):
    status, headers, body = ANSWERS.get(path, ("404 Not Found", [], b""))
    headers = headers + [("Content-Length", len(body))] + ([("Connection", "close")] if close else [])
    return head(status, headers) + body


BLOCK = 1000003  # a prime, so that no chunk or growth step of the reader lines up with the pattern


def big_body(size):
    """size bytes of a seeded random block of BLOCK bytes, repeated."""
    block = random.Random(57).randbytes(BLOCK)
    return (block * (size // BLOCK + 1))[:size]


CHUNK = 1000  # the size of a chunked body's chunks


def chunked(body):
    parts = [b"%x\r\n%s\r\n" % (len(body[i:i + CHUNK]), body[i:i + CHUNK]) for i in range(0, len(body), CHUNK)]
    return b"".join(parts)


def cut_chunked(body, within):
    """The chunks of body without the last, empty one: cut after a chunk, or within a chunk that brought
    only the body's last len(body) % CHUNK bytes."""
    if not within:
        return chunked(body)
    whole = len(body) // CHUNK * CHUNK
    return chunked(body[:whole]) + b"%x\r\n" % CHUNK + body[whole:]


def send_before_close(connection, data):
    """Sends data held back until the connection closes, so that its last bytes and the close come in
    one segment: a client that reads them finds the end at once, whether the body is whole or cut."""
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
    connection.sendall(data)


def credentials(request):
    """The request's method, body length and the headers of it that carry credentials."""
    head, _, body = request.partition(b"\r\n\r\n")
    names = (b"authorization", b"proxy-authorization", b"cookie")
    lines = [line for line in head.split(b"\r\n")[1:] if line.partition(b":")[0].strip().lower() in names]
    return b"; ".join([head.split(b" ", 1)[0], b"%d" % len(body)] + lines)


def wait_for_close(connection, seconds):
    """Says nothing until the client closes the connection or the time has passed."""
    connection.settimeout(seconds)
    try:
        while connection.recv(65536):
            pass
    except OSError:
        pass


# How a chunked body of 5,000 bytes ends: whole, or cut after a chunk, within the next chunk's size
# line, within its data, or before the empty chunk's line end.
CHUNKED_ENDINGS = {"/chunked": b"0\r\n\r\n", "/cut-chunked": b"", "/cut-chunked-size": b"3e",
                   "/cut-chunked-data": b"3e8\r\nabc", "/cut-chunked-end": b"0\r\n"}


# Heads that end before their blank line: /cut-head/NAME sends one and closes the connection,
# /held-head/NAME sends one and then says nothing until the client leaves. "whole-..." ones are whole.
HEADS = {
    "status-part": b"HTTP/1.1 204 No Con",
    "status-line": b"HTTP/1.1 204 No Content\r\n",
    "typed-204": b"HTTP/1.1 204 No Content\r\nContent-Type: text/plain\r\n",
    "blank-cr": b"HTTP/1.1 204 No Content\r\n\r",
    "whole-204": b"HTTP/1.1 204 No Content\r\n\r\n",
    "header": b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n",
    "length-0": b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n",
    "whole-length-0": b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n",
    "all-but-blank": b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n",
}


REDIRECTS = {301: "301 Moved Permanently", 302: "302 Found", 303: "303 See Other", 307: "307 Temporary Redirect",
             308: "308 Permanent Redirect"}


def redirect(connection, status, location):
    connection.sendall(head(REDIRECTS[status], [("Location", location), ("Content-Length", 0), ("Connection", "close")]))


def faulty_answer(connection, path, request):
    """Answers a path of the faulty kinds and answers True, or answers False for the others.

    /cut-length: 30,000 of the 100,000 bytes announced; /chunked: a whole chunked body of 5,000
    bytes; /chunked-kept-alive: the same without "Connection: close" (the server closes anyway);
    /cut-chunked: the chunks of 5,000 bytes without the last, empty one; /cut-headers: a header
    block that ends within a line; /close: nothing at all; /silent: nothing until the client
    leaves; /stall: 1,000 of 100,000 bytes, then nothing until the client leaves; /hops/N: a
    redirect to /hops/N-1 (relative, or on either address), and /hops/0 the text; /loop: a redirect
    to itself; /big/N: N bytes of big_body; /chunked/N: N bytes of big_body, chunked and whole;
    /cut-chunked/N: the same without the last, empty chunk; /cut-chunked-data/N: the same cut
    within a chunk (the last three sent with the close); /not-modified: a 304 announcing 20 bytes,
    which it never has; /see-other: a 303 to /text; /long-length: 10 bytes where 5 are announced;
    /credentials: the method, body length and credential headers of the request;
    /redirect/S/HOST/PATH: a redirect of status S to http://HOST/PATH; /secure-redirect/HOST/PATH: a
    302 to https://HOST/PATH; /cut-head/NAME and /held-head/NAME: HEADS above; /long-redirect/N: a
    redirect to a URL of N characters under /long-target/, which answers the text;
    /long-path-redirect/N: the same to a path of N characters.
    """
    text = [("Content-Type", "text/plain"), ("Connection", "close")]
    if path == "/cut-length":
        connection.sendall(head("200 OK", text + [("Content-Length", 100000)]) + big_body(30000))
    elif path in CHUNKED_ENDINGS:
        body = chunked(big_body(5000)) + CHUNKED_ENDINGS[path]
        connection.sendall(head("200 OK", text + [("Transfer-Encoding", "chunked")]) + body)
    elif path == "/chunked-kept-alive":
        body = chunked(big_body(5000)) + CHUNKED_ENDINGS["/chunked"]
        connection.sendall(head("200 OK", [("Content-Type", "text/plain"), ("Transfer-Encoding", "chunked")]) + body)
    elif path == "/cut-headers":
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: clo")
    elif path == "/close":
        pass
    elif path == "/silent":
        wait_for_close(connection, 30)
    elif path == "/stall":
        connection.sendall(head("200 OK", text + [("Content-Length", 100000)]) + big_body(1000))
        wait_for_close(connection, 30)
    elif path.startswith("/hops/"):
        hops = int(path[len("/hops/"):])
        if hops == 0:
            connection.sendall(answer("/text"))
        else:
            location = ("/hops/%d", "http://127.0.0.2/hops/%d", "http://127.0.0.1:80/hops/%d")[hops % 3] % (hops - 1)
            redirect(connection, 302, location)
    elif path == "/loop":
        redirect(connection, 302, "/loop")
    elif path.startswith("/chunked/"):
        body = chunked(big_body(int(path[len("/chunked/"):]))) + CHUNKED_ENDINGS["/chunked"]
        send_before_close(connection, head("200 OK", text + [("Transfer-Encoding", "chunked")]) + body)
    elif path == "/not-modified":
        connection.sendall(head("304 Not Modified", text + [("Content-Length", 20)]))
    elif path == "/see-other":
        redirect(connection, 303, "/text")
    elif path == "/long-length":
        connection.sendall(head("200 OK", text + [("Content-Length", 5)]) + b"helloWORLD")
    elif path.startswith("/cut-chunked/") or path.startswith("/cut-chunked-data/"):
        body = cut_chunked(big_body(int(path.rsplit("/", 1)[1])), path.startswith("/cut-chunked-data/"))
        send_before_close(connection, head("200 OK", text + [("Transfer-Encoding", "chunked")]) + body)
    elif path == "/credentials":
        body = credentials(request)
        connection.sendall(head("200 OK", text + [("Content-Length", len(body))]) + body)
    elif path.startswith("/redirect/"):
        status, target = path[len("/redirect/"):].split("/", 1)
        redirect(connection, int(status), "http://" + target)
    elif path.startswith("/secure-redirect/"):
        redirect(connection, 302, "https://" + path[len("/secure-redirect/"):])
    elif path.startswith("/cut-head/"):
        connection.sendall(HEADS[path[len("/cut-head/"):]])
    elif path.startswith("/held-head/"):
        connection.sendall(HEADS[path[len("/held-head/"):]])
        wait_for_close(connection, 30)
    elif path.startswith("/long-redirect/") or path.startswith("/long-path-redirect/"):
        prefix = "http://127.0.0.1/long-target/" if path.startswith("/long-redirect/") else "/long-target/"
        redirect(connection, 302, prefix + "x" * (int(path.rsplit("/", 1)[1]) - len(prefix)))
    elif path.startswith("/long-target/"):
        connection.sendall(answer("/text"))
    elif path.startswith("/big/"):
        body = big_body(int(path[len("/big/"):]))
        connection.sendall(head("200 OK", [("Content-Type", "application/octet-stream"),
                                           ("Content-Length", len(body)), ("Connection", "close")]) + body)
    else:
        return False
    return True


def hold_unread(connection, seconds):
    """Reads nothing until the client leaves or the time has passed."""
    poll = select.poll()
    poll.register(connection, select.POLLRDHUP | select.POLLHUP | select.POLLERR)
    poll.poll(seconds * 1000)


def slow_reader(path):
    """Whether the path asks for a server that reads the body slowly or stops reading it."""
    return path.startswith("/read-slowly/") or path.startswith("/read-stops/")


def serve_slowly(connection, where, waiting, log):
    """Serves a request whose path asks for a slow reader, in a thread of its own: the server goes
    on to the next connection meanwhile, as a client that gave up makes one at once while this one
    may wait unread for long. /read-slowly/RATE takes the body at RATE bytes a second, then answers
    the number of bytes it read as text; /read-stops/N takes N bytes of it, then reads nothing more
    until the client leaves or 30 s passed (a client that gave up with bytes unsent closes its side
    only once the server took them). The answer goes before the request is logged: on a busy
    machine, logging a body of megabytes took seconds, which the client waited for it."""
    request = waiting + b"\r\n\r\n"
    seen = b""
    while len(seen) < len(request):
        chunk = receive_at_most(connection, len(request) - len(seen))
        if not chunk:
            break
        seen += chunk
    length = content_length(waiting)
    kind, _, number = path_of(waiting)[1:].partition("/")
    wanted = min(int(number), length) if kind == "read-stops" else length
    rate = None if kind == "read-stops" else int(number)
    body = bytearray()
    start = time.monotonic()
    while len(seen) == len(request) and len(body) < wanted:
        allowed = wanted - len(body) if rate is None else int(rate * (time.monotonic() - start)) - len(body)
        if allowed <= 0:
            time.sleep(0.01)
            continue
        chunk = receive_at_most(connection, min(allowed, wanted - len(body)))
        if not chunk:
            break
        body += chunk
    if rate is None:
        log_request(log, where, seen, body)
        hold_unread(connection, 30)
    else:
        with LOG_LOCK:
            if len(body) == wanted:
                text = b"%d" % len(body)
                try:
                    connection.sendall(head("200 OK", [("Content-Type", "text/plain"), ("Content-Length", len(text)),
                                                       ("Connection", "close")]) + text)
                except OSError:
                    pass  # the client left before its answer
            log_request(log, where, seen, body)
    connection.close()


def drops(path, kept):
    """Whether the request is dropped unread: /drop-on-kept/ ones on a kept connection (the path's
    rest is answered on a new one), and every /drop-always/ one."""
    return path.startswith("/drop-always/") or (kept and path.startswith("/drop-on-kept/"))


def serve(connection, address, kept, waiting, log):
    """Answers the request waiting on the connection; answers True when the connection is kept for
    another."""
    where = address + (" kept" if kept else "")
    if drops(path_of(waiting), kept):
        log_request(log, where + " dropped", waiting, b"\r\n\r\n")
        # A reset while the client waits for the answer; one sent before it reads is seen by some
        # clients as an orderly close.
        time.sleep(DROP_PAUSE)
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        return False
    request = read_request(connection)
    log_request(log, where, request)
    path = path_of(request)
    # The timeout bounds a whole sendall: a body of 40 MB to a client on a busy machine takes longer
    # than a request's 10 s, and was cut at them.
    connection.settimeout(SEND_LIMIT)
    if path.startswith("/drop-on-kept/"):
        path = path[len("/drop-on-kept"):]
    try:
        if path.startswith("/kept/"):
            connection.sendall(answer(path[len("/kept"):], close=False))
            return True
        if not faulty_answer(connection, path, request):
            connection.sendall(answer(path))
    except OSError:
        pass  # the client left before its answer
    return False


def holder(address, port):
    """Who listens where a bind to the address and port meets it, as ss tells: the same address, or
    every address (0.0.0.0, and [::] or * of a socket that takes IPv4 too)."""
    try:
        lines = subprocess.run(["ss", "-Hltnp", "sport = :%d" % port], capture_output=True, text=True,
                               timeout=10).stdout.splitlines()
    except (OSError, subprocess.SubprocessError):
        return "a program that ss could not be run to name"
    for line in lines:
        fields = line.split()
        local = fields[3] if len(fields) > 3 else ""
        if local.rpartition(":")[0] in (address, "0.0.0.0", "*", "[::]", "[::ffff:%s]" % address):
            users = re.search(r'users:\(\("([^"]*)",pid=(\d+)', line)
            who = "%s (pid %s)" % users.groups() if users else "a program that ss does not name"
            return "%s listening on %s" % (who, local)
    return "a program that ss does not show"


def listen_on(address, backlog):
    """A listener on the address; when the port cannot be had there the server ends with one line that
    names the port and what holds it."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind(address)
    except OSError as error:
        why = holder(*address) if error.errno == errno.EADDRINUSE else error.strerror
        sys.exit("http_server.py: port %d of %s cannot be had for the HTTP tests: %s (tools/test.sh runs "
                 "them in a network namespace of their own where it can; see docs/testing.md)"
                 % (address[1], address[0], why))
    listener.listen(backlog)
    return listener


def full_listener(address):
    """A listener whose queue is filled by connections of its own, never accepted: the SYN of any
    connection after them is dropped."""
    listener = listen_on(address, 0)
    fillers = []
    for _ in range(64):
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        filler.setblocking(False)
        filler.connect_ex(address)
        fillers.append(filler)
        if not select.select([], [filler], [], 0.5)[1]:
            return listener, fillers
    sys.exit("the listen queue of %s:%d never filled" % address)


def main():
    log_path, ready_path, requests = sys.argv[1], sys.argv[2], int(sys.argv[3])
    selector = selectors.DefaultSelector()
    for address in ADDRESSES:
        selector.register(listen_on((address, PORT), 8), selectors.EVENT_READ, (address, False))
    selector.register(listen_on(HELD, 8), selectors.EVENT_READ, None)
    held = [full_listener(FULL)]  # the connections held and the full listener, closed when the server ends
    open(ready_path, "w").close()
    end = time.monotonic() + LIFETIME
    served = 0
    with open(log_path, "ab") as log:
        while served < requests and time.monotonic() < end:
            for key, _ in selector.select(timeout=end - time.monotonic()):
                if key.data is None:
                    held.append(key.fileobj.accept()[0])
                    continue
                address, kept = key.data
                if kept:
                    connection = key.fileobj
                    selector.unregister(connection)
                else:
                    connection, _ = key.fileobj.accept()
                    connection.settimeout(10)
                waiting = peek_head(connection)
                if waiting and slow_reader(path_of(waiting)):
                    where = address + (" kept" if kept else "")
                    threading.Thread(target=serve_slowly, args=(connection, where, waiting, log), daemon=True).start()
                elif waiting and serve(connection, address, kept, waiting, log):
                    selector.register(connection, selectors.EVENT_READ, (address, True))
                else:
                    connection.close()
                served += 1 if waiting else 0


if __name__ == "__main__":
    main()
