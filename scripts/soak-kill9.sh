#!/usr/bin/env bash
# Kills the stand-in with kill -9 and restarts it on the same data folder,
# CYCLES times, while pelloq-cli clients keep signing in, focusing and writing
# favourites and messages. After every kill the database must pass
# PRAGMA integrity_check and hold every write the server acknowledged.
# Not part of CI (about 7 s a cycle). Needs sqlite3 and the built binaries.
# Usage: scripts/soak-kill9.sh [CYCLES] [BUILD_DIR]   (default 100, build)
set -uo pipefail
cycles=${1:-100}
build=$(realpath "${2:-${PELLOQ_BUILD_DIR:-build}}")
server_bin=$build/server/pelloq-server
cli_bin=$build/src/pelloq-cli
for b in "$server_bin" "$cli_bin"; do
  [[ -x $b ]] || { echo "missing $b (build pelloq-server and pelloq-cli first)" >&2; exit 2; }
done
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed" >&2; exit 2; }

work=$(mktemp -d /tmp/pelloq-soak.XXXXXX)
data=$work/server
db=$data/pelloq-server.sqlite
export PELLOQ_DEMO_PASSWORD=soak-pass-123 PELLOQ_PASSWORD=soak-pass-123
export QT_QPA_PLATFORM=offscreen
# One account per client: the server keeps one device per account, so
# clients sharing one would sign each other out.
clients=(writer chatter focuser)
declare -A phone=([writer]=13800000000 [chatter]=13800000001 [focuser]=13800000002)
codes=(sh600519 sz000001 sz300750 sh601318)
server_pid=
loop_pids=()

cleanup() {
  for p in "${loop_pids[@]}"; do kill "$p" 2>/dev/null; done
  [[ -n $server_pid ]] && kill -9 "$server_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

# Starts the server on the data folder and points the clients at it.
start_server() {
  : >"$work/out.txt"
  "$server_bin" --port 0 --quote-port 0 --media-port 0 --data-dir "$data" \
    >"$work/out.txt" 2>>"$work/err.txt" &
  server_pid=$!
  for _ in $(seq 200); do
    grep -q '^pelloq-server media ' "$work/out.txt" && break
    kill -0 "$server_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  PELLOQ_SERVER=$(sed -n 's/^pelloq-server listening //p' "$work/out.txt")
  PELLOQ_CA_FILE=$(sed -n 's/^pelloq-server ca //p' "$work/out.txt")
  export PELLOQ_SERVER PELLOQ_CA_FILE
  [[ -n $PELLOQ_SERVER ]]
}

cli() {  # cli CLIENT ARG...: pelloq-cli with the client's own session folder
  local who=$1
  shift
  PELLOQ_DATA_DIR=$work/cli-$who timeout 60 "$cli_bin" "$@"
}

# An interactive sign-in: the image code is read from the server's output
# once the client has asked for a fresh one. One client at a time, so the
# newest image code is this client's.
cli_login() {
  local who=$1 seen
  seen=$(grep -c 'kind=image' "$work/out.txt")
  {
    for _ in $(seq 100); do
      (($(grep -c 'kind=image' "$work/out.txt") > seen)) && break
      sleep 0.1
    done
    grep 'kind=image' "$work/out.txt" | tail -1 | sed 's/.*code=//'
  } | cli "$who" login "${phone[$who]}" >/dev/null 2>&1
}

# Each client works until the stop file appears and logs what the server
# acknowledged (every command signs in again with the stored session).
writer_loop() {  # messages and the favourite order
  local cycle=$1 n=0 log=$work/acks-writer.log
  while [[ ! -e $work/stop ]]; do
    n=$((n + 1))
    cli writer api sendMessage "soak-$cycle-w$n" >/dev/null 2>&1 && echo "msg soak-$cycle-w$n" >>"$log"
    # A rotation of the followed codes; the order after a kill is the last
    # one acknowledged or one tried after it.
    local k=$(((cycle * 7 + n) % ${#codes[@]})) order
    order=$(IFS=,; echo "${codes[*]:k},${codes[*]:0:k}" | sed 's/^,//; s/,$//')
    echo "fav-try $order" >>"$log"
    cli writer api setFavoriteOrder "$order" >/dev/null 2>&1 && echo "fav $order" >>"$log"
  done
}
chatter_loop() {  # messages only
  local cycle=$1 n=0 log=$work/acks-chatter.log
  while [[ ! -e $work/stop ]]; do
    n=$((n + 1))
    cli chatter api sendMessage "soak-$cycle-c$n" >/dev/null 2>&1 && echo "msg soak-$cycle-c$n" >>"$log"
  done
}
focuser_loop() {  # focuses codes, which a restart leaves to be computed again
  local cycle=$1 n=0 log=$work/acks-focuser.log
  while [[ ! -e $work/stop ]]; do
    n=$((n + 1))
    local code=${codes[$(((cycle + n) % ${#codes[@]}))]}
    if cli focuser focus "$code" >"$work/focus.txt" 2>&1; then
      grep -q '^level 3 .* bars [1-9]' "$work/focus.txt" && echo "focus $code" >>"$log"
    else
      echo "focus-failed $code $(tail -1 "$work/focus.txt")" >>"$log"
    fi
  done
}

favourite_order() {
  sqlite3 "$db" "SELECT group_concat(code, ',') FROM (SELECT s.code FROM subscriptions s
    JOIN accounts a ON a.person_id = s.person_id WHERE a.phone = '${phone[writer]}'
    ORDER BY s.pinned DESC, s.sort_order, s.added_at)"
}

# First start: the database and the demo account; then the other clients'
# accounts (same password) and the writer's followed codes, which pelloq-cli
# has no command for.
for who in "${clients[@]}"; do mkdir -p "$work/cli-$who"; done
start_server || { echo "the stand-in did not start" >&2; exit 1; }
kill "$server_pid"; wait "$server_pid" 2>/dev/null
now=$(date +%s%3N)
for who in chatter focuser; do
  sqlite3 "$db" "INSERT OR IGNORE INTO accounts (phone, password_hash, account, close_date, created_at)
    SELECT '${phone[$who]}', password_hash, 'soak-$who', close_date, $now FROM accounts
    WHERE phone = '${phone[writer]}'"
done
for i in "${!codes[@]}"; do
  sqlite3 "$db" "INSERT OR IGNORE INTO subscriptions (person_id, code, kind, added_at, sort_order)
    SELECT person_id, '${codes[$i]}', 'gp', $now, $((i + 1)) FROM accounts
    WHERE phone = '${phone[writer]}'"
done

integrity_failures=0 lost_messages=0 lost_favourites=0 favourite_checks=0 sign_ins=0
failed_sign_ins=0 restart_ms_total=0 restart_ms_max=0
for who in "${clients[@]}"; do : >"$work/acks-$who.log"; done
for cycle in $(seq "$cycles"); do
  t0=$(date +%s%3N)
  start_server || { echo "cycle $cycle: the stand-in did not restart" >&2; exit 1; }
  ms=$(($(date +%s%3N) - t0))
  restart_ms_total=$((restart_ms_total + ms))
  ((ms > restart_ms_max)) && restart_ms_max=$ms
  if ((cycle == 1 || cycle % 10 == 0)); then
    for who in "${clients[@]}"; do
      if cli_login "$who"; then
        sign_ins=$((sign_ins + 1))
      else
        failed_sign_ins=$((failed_sign_ins + 1))
        echo "cycle $cycle: $who could not sign in" >&2
      fi
    done
  fi
  rm -f "$work/stop"
  loop_pids=()
  for who in "${clients[@]}"; do
    "${who}_loop" "$cycle" &
    loop_pids+=($!)
  done
  # Killed at a random moment, mostly in the middle of a write.
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.1f", 3 + r % 40 / 10 }')"
  kill -9 "$server_pid"
  wait "$server_pid" 2>/dev/null
  server_pid=
  touch "$work/stop"
  wait "${loop_pids[@]}" 2>/dev/null
  loop_pids=()

  # The server is gone: what it acknowledged must be in the file.
  check=$(sqlite3 "$db" "PRAGMA integrity_check" 2>&1)
  if [[ $check != ok ]]; then
    integrity_failures=$((integrity_failures + 1))
    echo "cycle $cycle: integrity_check: $check" >&2
  fi
  sqlite3 "$db" "SELECT content FROM message_replies" >"$work/stored.txt"
  while read -r text; do
    grep -qxF "$text" "$work/stored.txt" || {
      lost_messages=$((lost_messages + 1))
      echo "cycle $cycle: acknowledged message missing: $text" >&2
    }
  done < <(cat "$work"/acks-*.log | sed -n "s/^msg \(soak-$cycle-.*\)/\1/p")
  log=$work/acks-writer.log
  last_ack=$(grep -n "^fav " "$log" | tail -1 | cut -d: -f1)
  if [[ -n $last_ack ]]; then
    favourite_checks=$((favourite_checks + 1))
    stored=$(favourite_order)
    if ! tail -n +"$last_ack" "$log" | sed -n 's/^fav\(-try\)\? //p' | grep -qxF "$stored"; then
      lost_favourites=$((lost_favourites + 1))
      echo "cycle $cycle: favourites $stored are not the last acknowledged order" >&2
    fi
  fi
  printf '\rcycle %d/%d' "$cycle" "$cycles"
done
echo

acks=$(cat "$work"/acks-*.log)
messages=$(grep -c '^msg ' <<<"$acks")
favourites=$(grep -c '^fav ' <<<"$acks")
favourite_tries=$(grep -c '^fav-try ' <<<"$acks")
focuses=$(grep -c '^focus ' <<<"$acks")
focus_failures=$(grep -c '^focus-failed ' <<<"$acks")
found=$(sqlite3 "$db" "SELECT content FROM message_replies" | grep -cxF -f <(sed -n 's/^msg //p' <<<"$acks"))
relogins=$(grep -c 'ReLogin accepted' "$work/err.txt")
echo "cycles:                    $cycles (restart until listening: mean $((restart_ms_total / cycles)) ms, max $restart_ms_max ms)"
echo "interactive sign-ins:      $sign_ins ok, $failed_sign_ins failed"
echo "sessions restored:         $relogins (every command signs in again with its stored session)"
echo "focuses completed:         $focuses ($focus_failures cut off by a kill or failed)"
echo "writes acknowledged:       $((messages + favourites)) ($messages messages, $favourites of $favourite_tries favourite orders)"
echo "messages found at the end: $found of $messages"
echo "favourite order after each kill: last acknowledged (or later) in $((favourite_checks - lost_favourites)) of $favourite_checks checks"
echo "integrity failures:        $integrity_failures"
echo "work folder:               $work"
((integrity_failures == 0 && lost_messages == 0 && lost_favourites == 0 && found == messages &&
  failed_sign_ins == 0))
