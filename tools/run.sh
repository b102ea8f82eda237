#!/bin/bash
# Installs what is missing, builds, and runs the sample Kavrel program under Wine (on the display
# in DISPLAY when there is one, else on a virtual one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
exec "$root/tools/kvrun" "$root/packaging/sample/hello.kv"
