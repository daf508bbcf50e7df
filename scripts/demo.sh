#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in server on loopback and
# opens the client against it, signed in to the demo account with a few codes
# on its watchlist. Both keep their data under $PELLOQ_DEMO_DIR (default
# .demo/), so the demo account and session survive restarts.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
PELLOQ_BUILD_TARGETS="pelloq pelloq-cli pelloq-server" bash scripts/build.sh
build_dir=${PELLOQ_BUILD_DIR:-build}
demo_dir=$(realpath -m "${PELLOQ_DEMO_DIR:-.demo}")
mkdir -p "$demo_dir/server" "$demo_dir/client"

# The demo account's password: yours if you set PELLOQ_DEMO_PASSWORD, else one
# made once for this demo folder and kept readable by you only. It reaches the
# programs through their environment, never a command line or a log.
password_file="$demo_dir/demo-password"
password=${PELLOQ_DEMO_PASSWORD:-}
if [ -z "$password" ]; then
  if [ ! -s "$password_file" ]; then
    (umask 077; head -c 9 /dev/urandom | base64 | tr -d '/+=' >"$password_file")
  fi
  password=$(cat "$password_file")
fi

server_out="$demo_dir/server.out"
PELLOQ_DEMO_PASSWORD=$password "$build_dir/server/pelloq-server" --port 0 --quote-port 0 \
  --data-dir "$demo_dir/server" >"$server_out" 2>"$demo_dir/server.log" &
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
if [ -z "$server_url" ]; then
  echo "The stand-in server did not report an address yet; opening the client with its defaults."
else
  client_args+=(--server "$server_url" --ca-file "$ca_file" --quote-url "$quote_url")
  [ -n "$media_url" ] && client_args+=(--media-url "$media_url")
  phone=$(sed -n 's/^pelloq-server demo phone=//p' "$server_out")
  echo "Stand-in server at $server_url"
  echo "Demo account: phone $phone, password in $password_file"
  echo "The image and SMS codes it \"sends\" are printed in $server_out"

  # The client opens signed in with the session pelloq-cli keeps in the same
  # data folder. The sign-in answers the image code from the stand-in's
  # output, once the command has asked for a new one, as a person would.
  cli=("$build_dir/src/pelloq-cli" "${client_args[@]}")
  sign_in() {
    local seen
    seen=$(grep -c 'code kind=image' "$server_out" || true)
    {
      for _ in $(seq 1 100); do
        (($(grep -c 'code kind=image' "$server_out" || true) > seen)) && break
        sleep 0.1
      done
      grep 'code kind=image' "$server_out" | tail -1 | sed 's/.*code=//'
    } | PELLOQ_PASSWORD=$password "${cli[@]}" login "$phone" >"$demo_dir/sign-in.out" 2>&1
  }
  if ! favourites=$("${cli[@]}" api getFavorites 2>/dev/null); then
    if sign_in; then
      grep '^signed in' "$demo_dir/sign-in.out" || true
      favourites=$("${cli[@]}" api getFavorites 2>/dev/null || true)
    else
      echo "Signing in the demo account failed ($(tail -1 "$demo_dir/sign-in.out")); sign in on the client's screen."
      favourites=""
    fi
  fi
  # A first watchlist to look at: filled only while it is empty, so codes
  # taken off by hand stay off.
  if [ "$(tr -d '[:space:]' <<<"$favourites")" = "[]" ]; then
    for code in sh600519 sz300750 sh601318 sz000001; do
      "${cli[@]}" api subscribe "$code" >/dev/null || echo "Could not add $code to the watchlist."
    done
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the client under xvfb-run."
  xvfb-run -a -s "-screen 0 1440x900x24" "$build_dir/src/pelloq" "${client_args[@]}" "$@"
else
  "$build_dir/src/pelloq" "${client_args[@]}" "$@"
fi
