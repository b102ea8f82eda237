# Sourced by the run and test scripts: one display, one throwaway Wine prefix and one persistent
# wineserver for the whole session, all ended when the calling script exits.
wine_session_dir=$(mktemp -d /tmp/kavrel-wine.XXXXXX)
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
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
# Without a window manager Wine waits 2 s on every window it hides: let it manage none.
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# A folder that the prefix shows as a CD-ROM drive, for the tests of files on read-only volumes. The
# drive manager reads drive types when it starts: the server and the prefix's services start again.
mkdir -p "$wine_session_dir/cdrom"
ln -s "$wine_session_dir/cdrom" "$WINEPREFIX/dosdevices/r:"
/usr/lib/wine/wine64 reg add 'HKLM\Software\Wine\Drives' /v r: /d cdrom /f >/dev/null 2>&1
/usr/lib/wine/wineserver -k
/usr/lib/wine/wineserver -w
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 wineboot >/dev/null 2>&1
export KAVREL_CDROM_DRIVE=R:
# The desktop held for the whole session, so that no program's output is inherited by a desktop
# started again under it (tests/helpers/desktop_user.cpp); built with the tests. The session is
# ready once it holds the desktop: a test program that made the desktop first would leave it its
# output, which CTest then waits for until the test's time runs out.
desktop_user="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/x86_64/tests/desktop_user.exe"
if [ -f "$desktop_user" ]; then
  /usr/lib/wine/wine64 "$desktop_user" </dev/null >"$wine_session_dir/desktop" 2>/dev/null &
  desktop_user_pid=$!
  for _ in $(seq 600); do
    [ -s "$wine_session_dir/desktop" ] || ! kill -0 "$desktop_user_pid" 2>/dev/null && break
    sleep 0.1
  done
fi
