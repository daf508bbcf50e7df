#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in server on loopback and
# opens the client against it. Both keep their data under $PELLOQ_DEMO_DIR
# (default .demo/), so the demo account and session survive restarts.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${PELLOQ_BUILD_DIR:-build}
demo_dir=$(realpath -m "${PELLOQ_DEMO_DIR:-.demo}")
mkdir -p "$demo_dir/server" "$demo_dir/client"

# The demo account's password: yours if you set PELLOQ_DEMO_PASSWORD, else one
# made once for this demo folder and kept readable by you only.
password_file="$demo_dir/demo-password"
if [ -z "${PELLOQ_DEMO_PASSWORD:-}" ]; then
  if [ ! -s "$password_file" ]; then
    (umask 077; head -c 9 /dev/urandom | base64 | tr -d '/+=' >"$password_file")
  fi
  PELLOQ_DEMO_PASSWORD=$(cat "$password_file")
fi
export PELLOQ_DEMO_PASSWORD

server_out="$demo_dir/server.out"
"$build_dir/server/pelloq-server" --port 0 --quote-port 0 --data-dir "$demo_dir/server" \
  >"$server_out" 2>"$demo_dir/server.log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

# The stand-in prints its addresses once it listens.
server_url="" ca_file="" quote_url="" media_url=""
for _ in $(seq 1 100); do
  server_url=$(sed -n 's/^pelloq-server listening //p' "$server_out")
  quote_url=$(sed -n 's/^pelloq-server quotes //p' "$server_out")
  ca_file=$(sed -n 's/^pelloq-server ca //p' "$server_out")
  media_url=$(sed -n 's/^pelloq-server media //p' "$server_out")
  [ -n "$server_url" ] && [ -n "$ca_file" ] && [ -n "$media_url" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done

client_args=(--data-dir "$demo_dir/client")
if [ -n "$server_url" ]; then
  client_args+=(--server "$server_url" --ca-file "$ca_file" --quote-url "$quote_url")
  [ -n "$media_url" ] && client_args+=(--media-url "$media_url")
  echo "Stand-in server at $server_url"
  echo "Demo account: phone $(sed -n 's/^pelloq-server demo phone=//p' "$server_out"), password in $password_file"
  echo "The image and SMS codes it \"sends\" are printed in $server_out"
else
  echo "The stand-in server did not report an address yet; opening the client with its defaults."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the client under xvfb-run."
  xvfb-run -a -s "-screen 0 1440x900x24" "$build_dir/src/pelloq" "${client_args[@]}" "$@"
else
  "$build_dir/src/pelloq" "${client_args[@]}" "$@"
fi
