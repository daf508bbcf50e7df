#!/usr/bin/env bash
# Cold start of the client to its painted home screen, with a session saved
# by `pelloq-cli login` (so it restores the session with the stand-in, then
# shows the home screen). Each run is a new process; the client logs
# "[App] first frame at <N> ms, cpu <C> ms" when the window's first frame is
# drawn and "[index] first frame at <N> ms, cpu <C> ms" when the home
# screen's is (N since the process started, C its processor time so far, which
# moves less with the machine's load). Prints every run and the medians.
#   usage: scripts/bench-startup.sh [runs]   (PELLOQ_BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build_dir=${PELLOQ_BUILD_DIR:-build}
client="$build_dir/src/pelloq"
cli="$build_dir/src/pelloq-cli"
server="$build_dir/server/pelloq-server"
[ -x "$client" ] && [ -x "$cli" ] && [ -x "$server" ] ||
  { echo "build pelloq, pelloq-cli and pelloq-server first" >&2; exit 1; }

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

# Signs in with the CLI into $1, answering its image code from the stand-in's
# output (not timed).
save_session() {
  local seen code
  seen=$(grep -c 'code kind=image' "$work/server.out" || true)
  mkfifo "$work/code"
  PELLOQ_PASSWORD=bench-pass-123 "$cli" --data-dir "$1" --server "$server_url" --ca-file "$ca_file" \
    login 13800000000 <"$work/code" >"$work/cli.out" 2>&1 &
  local cli_pid=$!
  exec 3>"$work/code"
  code=""
  for _ in $(seq 1 200); do
    code=$(grep 'code kind=image' "$work/server.out" | sed -n "$((seen + 1))s/.*code=//p" || true)
    [ -n "$code" ] && break
    sleep 0.05
  done
  echo "$code" >&3
  exec 3>&-
  rm -f "$work/code"
  wait "$cli_pid" || { echo "pelloq-cli login failed" >&2; cat "$work/cli.out" >&2; exit 1; }
}

windows=() homes=() home_cpus=()
for i in $(seq 1 "$runs"); do
  data="$work/client-$i"
  mkdir -p "$data"
  save_session "$data"
  out="$work/run-$i.log"
  "$client" --data-dir "$data" --server "$server_url" --ca-file "$ca_file" 2>"$out" &
  pid=$!
  home=""
  for _ in $(seq 1 1000); do
    home=$(sed -n 's/^\[index\] first frame at \([0-9]*\) ms, cpu [0-9]* ms$/\1/p' "$out" || true)
    [ -n "$home" ] && break
    sleep 0.01
  done
  window=$(sed -n 's/^\[App\] first frame at \([0-9]*\) ms, cpu [0-9]* ms$/\1/p' "$out")
  home_cpu=$(sed -n 's/^\[index\] first frame at [0-9]* ms, cpu \([0-9]*\) ms$/\1/p' "$out")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$home" ] || { echo "run $i: no home screen" >&2; cat "$out" >&2; exit 1; }
  windows+=("$window")
  homes+=("$home")
  home_cpus+=("$home_cpu")
  echo "run $i: window $window ms, home screen $home ms (cpu $home_cpu ms)"
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p"; }
echo "median: window $(median "${windows[@]}") ms, home screen $(median "${homes[@]}") ms" \
  "(cpu $(median "${home_cpus[@]}") ms) over $runs runs"
