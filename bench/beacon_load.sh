#!/usr/bin/env bash
# Load benchmark of the hit beacon: the demo site (zavio init --demo) on a loopback port; wrk with
# 64 connections for ZV_BENCH_SECONDS (30) seconds on the home page alone, then on the home page
# with its beacon fetched after each view (log.asp, as the page names it), then with a section's
# beacon, which is counted and written, and last that beacon alone. Prints the views per second of
# each run (a page and its beacon are one view) with the machine's load before it, and the section
# hits the log holds after the server stopped against the section beacons wrk had answered.
# Needs wrk, sqlite3 and curl (ZV_SETUP_BENCH=1 scripts/setup installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${ZV_BUILD_DIR:-build/bench}
port=${ZV_BENCH_PORT:-18082}
seconds=${ZV_BENCH_SECONDS:-30}
for tool in wrk sqlite3 curl; do
  command -v "$tool" >/dev/null || { echo "beacon_load: $tool is missing (run ZV_SETUP_BENCH=1 scripts/setup)" >&2; exit 1; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 --target zavio >/dev/null

work=$(mktemp -d)
pid=""
stop_server() {
  if [[ -n $pid ]]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  pid=""
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

"$build/server/zavio" init --root "$work/site" --source "$here/site" --demo >/dev/null
db="$work/site/data/zavio.db"

"$build/server/zavio" serve --root "$work/site" --listen "127.0.0.1:$port" 2>"$work/serve.log" &
pid=$!
for _ in $(seq 1 100); do
  if grep -q "serving" "$work/serve.log" 2>/dev/null; then break; fi
  sleep 0.1
done
grep -q "serving" "$work/serve.log" || { cat "$work/serve.log" >&2; exit 1; }

accept='Accept: application/vnd.wap.xhtml+xml, application/xhtml+xml, image/gif'
base="http://127.0.0.1:$port"
# The beacon exactly as the home page writes it (its memory id included).
home_beacon=$(curl -s -H "$accept" "$base/" | grep -o '/log\.asp?[^"]*' | head -1 | sed 's/&amp;/\&/g')
[[ -n $home_beacon ]] || { echo "beacon_load: the home page names no beacon" >&2; exit 1; }
staple_id=$(sqlite3 "$db" "SELECT MIN(SeqId) FROM ZAVIO_STAPLE")
staple_beacon="/log.asp?File=staple&Id=$staple_id&Refer=%2Fstaple%2Easp"

# Each wrk thread alternates between the page and the beacon, as a handset does.
cat >"$work/pair.lua" <<'LUA'
local paths = { os.getenv("ZV_PAGE"), os.getenv("ZV_BEACON") }
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", paths[(n % 2) + 1])
end
LUA

load_now() { cut -d' ' -f1-3 /proc/loadavg; }
total=0
run() {
  local name=$1 page=$2 beacon=${3:-} out rps views requests
  local load
  load=$(load_now)
  if [[ -z $beacon ]]; then
    out=$(wrk -t 4 -c 64 -d "${seconds}s" -H "$accept" "$base$page")
  else
    out=$(ZV_PAGE=$page ZV_BEACON=$beacon wrk -t 4 -c 64 -d "${seconds}s" -H "$accept" -s "$work/pair.lua" "$base$page")
  fi
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  requests=$(awk '/requests in/ {print $1}' <<<"$out")
  if [[ -z $beacon ]]; then views=$rps; else views=$(awk -v r="$rps" 'BEGIN { printf "%.2f", r / 2 }'); fi
  printf '%-40s %10s views/s  (%s requests/s in all; load before: %s)\n' "$name" "$views" "$rps" "$load"
  if grep -q -E 'Non-2xx|Socket errors' <<<"$out"; then grep -E 'Non-2xx|Socket errors' <<<"$out" >&2; fi
  LAST_REQUESTS=$requests
}

echo "zavio hit beacon: demo site, 64 connections, ${seconds}s each, $(nproc) cores"
run "home page alone" /
run "home page + its beacon (File=index)" / "$home_beacon"
run "home page + a section beacon (counted)" / "$staple_beacon"
total=$LAST_REQUESTS
run "section beacon alone (counted)" "$staple_beacon"
total=$((total / 2 + LAST_REQUESTS))
stop_server
logged=$(sqlite3 "$db" "SELECT COALESCE(SUM(Hit),0) FROM ZAVIO_STAPLE_LOG")
echo "section beacons answered: about $total; section hits in the log after the stop: $logged"
