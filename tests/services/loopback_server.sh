# Sourced by the HTTP test scripts: start_loopback_server LIMIT makes a scratch folder ($work),
# starts the test's own server (http_server.py) on the loopback addresses for at most LIMIT
# requests, logging them to $work/requests.log, and waits until it listens; both end with the
# script. Proxies of the environment are dropped, so requests go straight to it.
start_loopback_server() {
  unset http_proxy https_proxy ftp_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY NO_PROXY
  work=$(mktemp -d)
  server=
  trap end_loopback_server EXIT
  /usr/bin/python3 "$here/http_server.py" "$work/requests.log" "$work/ready" "$1" &
  server=$!
  tries=0
  until [ -e "$work/ready" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$server" 2>/dev/null; then echo "the server did not start"; exit 1; fi
    sleep 0.1
  done
}
end_loopback_server() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
