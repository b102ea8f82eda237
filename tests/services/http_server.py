#!/usr/bin/env python3
"""A loopback HTTP server for the tests of HTTP requests.

Listens on 127.0.0.1:80 and 127.0.0.2:80 only, logs each request's raw bytes with the address it
came to, answers from a table by path, and ends after the given number of requests or 60 s.
Usage: http_server.py LOG READY-FILE REQUESTS
"""
import selectors
import socket
import sys
import time

ADDRESSES = ("127.0.0.1", "127.0.0.2")
PORT = 80
LIFETIME = 60.0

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


def answer(path):
    status, headers, body = ANSWERS.get(path, ("404 Not Found", [], b""))
    lines = ["HTTP/1.1 " + status] + ["%s: %s" % h for h in headers]
    lines += ["Content-Length: %d" % len(body), "Connection: close"]
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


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
                    connection.sendall(answer(path))
                    served += 1


if __name__ == "__main__":
    main()
