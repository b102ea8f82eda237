#!/usr/bin/env python3
"""A loopback HTTP server for the tests of HTTP requests.

Listens on 127.0.0.1:80 and 127.0.0.2:80 only, logs each request's raw bytes with the address it
came to, answers from a table by path or with one of the faulty answers below, and ends after the
given number of requests or 130 s.
Usage: http_server.py LOG READY-FILE REQUESTS
"""
import random
import selectors
import socket
import sys
import time

ADDRESSES = ("127.0.0.1", "127.0.0.2")
PORT = 80
LIFETIME = 130.0

# path: (status line, headers, body)
ANSWERS = {
    "/text": ("200 OK", [("Content-Type", "text/plain")], b"hello"),
    "/post": ("200 OK", [("Content-Type", "text/plain")], b"got it"),
    "/empty": ("200 OK", [("Content-Type", "text/html")], b""),
    "/notype": ("200 OK", [], b"untyped"),
    "/missing": ("404 Not Found", [("Content-Type", "text/plain")], b"not found here"),
}


def read_request(connection):
    """The request's whole bytes: its head and as many body bytes as its Content-Length names."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or b"0")
    while len(body) < length:
        chunk = connection.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def head(status, headers):
    return ("\r\n".join(["HTTP/1.1 " + status] + ["%s: %s" % h for h in headers]) + "\r\n\r\n").encode()


def answer(path):
    status, headers, body = ANSWERS.get(path, ("404 Not Found", [], b""))
    headers = headers + [("Content-Length", len(body)), ("Connection", "close")]
    return head(status, headers) + body


BLOCK = 1000003  # a prime, so that no chunk or growth step of the reader lines up with the pattern


def big_body(size):
    """size bytes of a seeded random block of BLOCK bytes, repeated."""
    block = random.Random(57).randbytes(BLOCK)
    return (block * (size // BLOCK + 1))[:size]


def chunked(body, chunk_size=1000):
    parts = [b"%x\r\n%s\r\n" % (len(body[i:i + chunk_size]), body[i:i + chunk_size])
             for i in range(0, len(body), chunk_size)]
    return b"".join(parts)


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


def faulty_answer(connection, path):
    """Answers a path of the faulty kinds and answers True, or answers False for the others.

    /cut-length: 30,000 of the 100,000 bytes announced; /chunked: a whole chunked body of 5,000
    bytes; /chunked-kept-alive: the same without "Connection: close" (the server closes anyway); /cut-chunked: the chunks of 5,000 bytes without the last, empty one; /cut-headers: a
    header block that ends within a line; /close: nothing at all; /silent: nothing until the client
    leaves; /stall: 1,000 of 100,000 bytes, then nothing until the client leaves; /hops/N: a
    redirect to /hops/N-1 (relative, or on either address), and /hops/0 the text; /loop: a redirect
    to itself; /big/N: N bytes of big_body.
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
            connection.sendall(head("302 Found", [("Location", location), ("Content-Length", 0), ("Connection", "close")]))
    elif path == "/loop":
        connection.sendall(head("302 Found", [("Location", "/loop"), ("Content-Length", 0), ("Connection", "close")]))
    elif path.startswith("/big/"):
        body = big_body(int(path[len("/big/"):]))
        connection.sendall(head("200 OK", [("Content-Type", "application/octet-stream"),
                                           ("Content-Length", len(body)), ("Connection", "close")]) + body)
    else:
        return False
    return True


def main():
    log_path, ready_path, requests = sys.argv[1], sys.argv[2], int(sys.argv[3])
    selector = selectors.DefaultSelector()
    for address in ADDRESSES:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((address, PORT))
        listener.listen(8)
        selector.register(listener, selectors.EVENT_READ, address)
    open(ready_path, "w").close()
    end = time.monotonic() + LIFETIME
    served = 0
    with open(log_path, "ab") as log:
        while served < requests and time.monotonic() < end:
            for key, _ in selector.select(timeout=end - time.monotonic()):
                connection, _ = key.fileobj.accept()
                with connection:
                    connection.settimeout(10)
                    request = read_request(connection)
                    if not request:
                        continue
                    log.write(b"=== to " + key.data.encode() + b"\n" + request + b"\n=== end\n")
                    log.flush()
                    path = request.split(b" ", 2)[1].decode("latin-1") if request.count(b" ") >= 2 else ""
                    if not faulty_answer(connection, path):
                        connection.sendall(answer(path))
                    served += 1


if __name__ == "__main__":
    main()
