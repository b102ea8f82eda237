#!/bin/sh
# Runs a test program while a loopback server of the test's own (http_server.py) answers on
# 127.0.0.1:80 and 127.0.0.2:80.
# Usage: loopback_program.sh PROGRAM [ARGUMENT...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/loopback_server.sh"
start_loopback_server 1000
"$here/../../tools/wine-run" "$@"
