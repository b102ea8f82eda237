# Sourced by tools/wine-session.sh and tools/kvrun: holds the Wine desktop, usable, with
# desktop_user.exe (tools/desktop_user.cpp). hold_desktop HOLDER FOLDER [COMMAND...] starts the
# holder, its ready file in FOLDER, and waits for it; desktop_user_pid is then the holder. When the
# desktop never gets its display driver, a fault of Wine's start of the desktop, the Wine server is
# stopped, COMMAND run to start it again, and the desktop made again, once, saying so.
hold_desktop() {
  local holder=$1 folder=$2 attempt
  for attempt in 1 2; do
    "$(dirname "${BASH_SOURCE[0]}")/wine64" "$holder" "Z:${folder//\//\\}\\desktop-held" </dev/null >/dev/null 2>&1 &
    desktop_user_pid=$!
    while [ ! -e "$folder/desktop-held" ] && kill -0 "$desktop_user_pid" 2>/dev/null; do sleep 0.1; done
    [ -e "$folder/desktop-held" ] && return 0
    [ "$attempt" = 2 ] && break
    echo "the Wine desktop has no display driver: stopping the Wine server and making the desktop again, once" >&2
    /usr/lib/wine/wineserver -k
    /usr/lib/wine/wineserver -w
    "${@:3}"
  done
  echo "the Wine desktop never loaded its display driver: no program can make a window" >&2
  return 1
}
