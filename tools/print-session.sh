# Sourced by tools/wine-session.sh when KAVREL_PRINTER=1: a CUPS scheduler of the session's own,
# listening on a socket in a folder of its own, whose default queue "KavrelPDF" writes each job as
# a PDF file to $KAVREL_PRINT_OUTPUT (overwritten by the next job). Wine reaches it through
# CUPS_SERVER. Ended by end_print_session.
# The filters run as lp: they read the spool and write their temporary files there.
print_session_dir=$(mktemp -d /tmp/kavrel-cups.XXXXXX)
chmod 755 "$print_session_dir"
mkdir -p "$print_session_dir"/{spool,tmp,cache,state,log,out}
chown root:lp "$print_session_dir/spool"
chmod 1777 "$print_session_dir/tmp"
chown lp "$print_session_dir/out"
cat >"$print_session_dir/cupsd.conf" <<EOF
Listen $print_session_dir/cups.sock
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
EOF
# The scheduler refuses to run its filters as root; the file device writes the PDF.
cat >"$print_session_dir/cups-files.conf" <<EOF
ServerRoot $print_session_dir
RequestRoot $print_session_dir/spool
CacheDir $print_session_dir/cache
StateDir $print_session_dir/state
TempDir $print_session_dir/tmp
ErrorLog $print_session_dir/log/error_log
AccessLog $print_session_dir/log/access_log
PageLog $print_session_dir/log/page_log
User lp
Group lp
FileDevice Yes
EOF
/usr/sbin/cupsd -f -c "$print_session_dir/cupsd.conf" -s "$print_session_dir/cups-files.conf" &
cupsd_pid=$!
export CUPS_SERVER=$print_session_dir/cups.sock
export KAVREL_PRINT_OUTPUT=$print_session_dir/out/page.pdf
for _ in $(seq 100); do [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ] && break; sleep 0.1; done
"$(dirname "${BASH_SOURCE[0]}")/print-queue.sh" add
end_print_session() {
  kill "$cupsd_pid" >/dev/null 2>&1 || true
  wait "$cupsd_pid" 2>/dev/null || true
  rm -rf "$print_session_dir"
}
