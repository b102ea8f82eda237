#!/usr/bin/env python3
"""The HTTP tests' server (http_server.py) where another program holds a port it needs: it ends at
once, before it says it is ready, with one line that names the port, the address and the program
that holds it (this test, listening there), and a status that fails the test it serves.
Usage: http_server_ports_taken.py"""
import os
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# (family, address the other program listens on, port, the server's address it takes, what ss shows)
CASES = [
    (socket.AF_INET, "127.0.0.1", 80, "127.0.0.1", "127.0.0.1:80"),
    (socket.AF_INET, "127.0.0.2", 80, "127.0.0.2", "127.0.0.2:80"),  # after the server holds 127.0.0.1
    (socket.AF_INET, "0.0.0.0", 80, "127.0.0.1", "0.0.0.0:80"),
    (socket.AF_INET, "127.77.7.9", 443, "127.77.7.9", "127.77.7.9:443"),
    (socket.AF_INET6, "::", 80, "127.0.0.1", "*:80"),  # a socket of both families on every address
]


def run_beside(family, address, port):
    """The server's status, output lines and whether it said it was ready, while this process listens
    on the address and port."""
    with socket.socket(family, socket.SOCK_STREAM) as holder, tempfile.TemporaryDirectory() as folder:
        # As a web server does: connections of earlier tests left waiting on the port do not keep it.
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6:
            holder.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        holder.bind((address, port))
        holder.listen(1)
        ready = os.path.join(folder, "ready")
        server = subprocess.run([sys.executable, "-B", os.path.join(HERE, "http_server.py"),
                                 os.path.join(folder, "requests.log"), ready, "1"],
                                capture_output=True, text=True, timeout=30)
        return server.returncode, (server.stdout + server.stderr).splitlines(), os.path.exists(ready)


def main():
    failures = 0
    for family, address, port, taken, shown in CASES:
        where = f"[{address}]:{port}" if family == socket.AF_INET6 else f"{address}:{port}"
        status, lines, ready = run_beside(family, address, port)
        expected = [f"port {port} of {taken} cannot be had", f"(pid {os.getpid()}) listening on {shown}"]
        if status == 0 or ready or len(lines) != 1 or not all(part in lines[0] for part in expected):
            print(f"held on {where}: status {status}, ready {ready}, said:")
            print("\n".join(lines))
            failures += 1
        else:
            print(f"held on {where}: {lines[0]}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
