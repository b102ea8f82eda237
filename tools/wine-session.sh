# Sourced by the run and test scripts: one display, one throwaway Wine prefix and one persistent
# wineserver for the whole session, all ended when the calling script exits.
wine_session_dir=$(mktemp -d /tmp/kavrel-wine.XXXXXX)
wine64_loader="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine64"
export WINEPREFIX=$wine_session_dir/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no .NET or Gecko installer prompts in a fresh prefix
# Shortcuts the tests save in the Start menu stay in the prefix: no menu entries in the real home folder.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
xvfb_pid=
if [ -z "${DISPLAY:-}" ] || [ "${KAVREL_XVFB:-}" = 1 ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
  start_xvfb 1024x768x24
fi
end_wine_session() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  [ -n "${cupsd_pid:-}" ] && end_print_session
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
  rm -rf "$wine_session_dir"
}
trap end_wine_session EXIT
# A PDF printer for the tests of printing, made before Wine reads the printers.
[ "${KAVREL_PRINTER:-}" = 1 ] && source "$(dirname "${BASH_SOURCE[0]}")/print-session.sh"
# Sound devices that discard what they play and record silence, for the tests of sound.
[ "${KAVREL_NULL_SOUND:-}" = 1 ] && export ALSA_CONFIG_PATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/alsa-null.conf"
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p
"$wine64_loader" wineboot --init >/dev/null 2>&1
# Without a window manager Wine waits 2 s on every window it hides: let it manage none.
"$wine64_loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# A program that crashes ends at once, with the exception's code as its status (its low byte): with
# the debugger Wine starts by default, the crashed program did not end before the test's time limit,
# which looked like a hang. A debugger command that cannot start leaves nothing to wait for.
"$wine64_loader" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
# A folder that the prefix shows as a CD-ROM drive, for the tests of files on read-only volumes. The
# drive manager reads drive types when it starts: the server and the prefix's services start again.
mkdir -p "$wine_session_dir/cdrom"
ln -s "$wine_session_dir/cdrom" "$WINEPREFIX/dosdevices/r:"
"$wine64_loader" reg add 'HKLM\Software\Wine\Drives' /v r: /d cdrom /f >/dev/null 2>&1
start_session_server() {
  /usr/lib/wine/wineserver -p
  "$wine64_loader" wineboot >/dev/null 2>&1
}
/usr/lib/wine/wineserver -k
/usr/lib/wine/wineserver -w
start_session_server
export KAVREL_CDROM_DRIVE=R:
# The desktop held for the whole session from before the first test, so that no program's output
# is inherited by a desktop started under it, and no program finds it without its display driver
# (tools/desktop_user.cpp, tools/desktop.sh).
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
desktop_user="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/x86_64/desktop_user.exe"
if [ -f "$desktop_user" ]; then
  hold_desktop "$desktop_user" "$wine_session_dir" start_session_server || return 1
fi
