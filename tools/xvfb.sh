# Sourced by the scripts that need a virtual display: start_xvfb GEOMETRY starts Xvfb on a display
# number it picks itself, waits until it accepts clients, and sets DISPLAY and xvfb_pid. A program
# started before the server listens would find no display, and its windows could not be made.
start_xvfb() {
  xvfb_ready=$(mktemp)
  Xvfb -displayfd 7 -screen 0 "$1" -nolisten tcp 7>"$xvfb_ready" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$xvfb_ready" ] && break
    sleep 0.05
  done
  display_number=$(cat "$xvfb_ready")
  rm -f "$xvfb_ready"
  [ -n "$display_number" ] || { echo "Xvfb did not start" >&2; return 1; }
  DISPLAY=":$display_number"
  export DISPLAY
}
