#!/usr/bin/env bash
# Cold start of the client to its first painted window, with a saved session
# (so it opens on the session restore screen while the stand-in answers).
# Each run is a new process; the client logs "[App] first frame at <N> ms"
# (since the process started) when the window's first frame is drawn. Prints
# every run and the median.
#   usage: scripts/bench-startup.sh [runs]   (PELLOQ_BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build_dir=${PELLOQ_BUILD_DIR:-build}
client="$build_dir/src/pelloq"
server="$build_dir/server/pelloq-server"
[ -x "$client" ] && [ -x "$server" ] || { echo "build pelloq and pelloq-server first" >&2; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/server"
PELLOQ_DEMO_PASSWORD=bench-pass-123 "$server" --port 0 --quote-port 0 --data-dir "$work/server" \
  >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
server_url="" ca_file=""
for _ in $(seq 1 100); do
  server_url=$(sed -n 's/^pelloq-server listening //p' "$work/server.out")
  ca_file=$(sed -n 's/^pelloq-server ca //p' "$work/server.out")
  [ -n "$server_url" ] && [ -n "$ca_file" ] && break
  sleep 0.1
done
[ -n "$server_url" ] || { echo "the stand-in did not start" >&2; exit 1; }

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
times=()
for i in $(seq 1 "$runs"); do
  data="$work/client-$i"
  mkdir -p "$data"
  # A session saved by an earlier version (token in the plain store): the
  # client moves it into its protected storage and starts restoring it.
  printf '%s' '{"skelda_token":"bench-token","skelda_user_info":"{\"phone\":\"13800000000\",\"personId\":1,\"token\":\"\"}"}' \
    >"$data/preferences.json"
  out="$work/run-$i.log"
  "$client" --data-dir "$data" --server "$server_url" --ca-file "$ca_file" 2>"$out" &
  pid=$!
  frame=""
  for _ in $(seq 1 500); do
    frame=$(sed -n 's/^\[App\] first frame at \([0-9]*\) ms$/\1/p' "$out")
    [ -n "$frame" ] && break
    sleep 0.01
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$frame" ] || { echo "run $i: no first frame" >&2; cat "$out" >&2; exit 1; }
  times+=("$frame")
  echo "run $i: $frame ms"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "median: ${sorted[$((runs / 2))]} ms over $runs runs (min ${sorted[0]}, max ${sorted[$((runs - 1))]})"
