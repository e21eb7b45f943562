#!/usr/bin/env bash
# Load benchmark: zavio serve on a loopback port, a trivial page and a static file of the same
# size (1024 bytes), then the home, section and content pages with the page cache off and on,
# each under wrk with 64 connections for ZV_BENCH_SECONDS (10) seconds.
# Needs wrk (ZV_SETUP_BENCH=1 scripts/setup installs it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${ZV_BUILD_DIR:-build/bench}
port=${ZV_BENCH_PORT:-18080}
seconds=${ZV_BENCH_SECONDS:-10}
threads=${ZV_BENCH_THREADS:-}
command -v wrk >/dev/null || { echo "server_load: wrk is missing (run ZV_SETUP_BENCH=1 scripts/setup)" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 8 --target zv_bench_serve >/dev/null

work=$(mktemp -d)
pid=""
cleanup() {
  if [[ -n $pid ]]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/bench/zv_bench_serve" init --root "$work/site" --source "$here/site" >/dev/null
head -c 1024 /dev/zero | tr '\0' x >"$work/site/images/bench.txt"

args=(serve --root "$work/site" --listen "127.0.0.1:$port")
if [[ -n $threads ]]; then args+=(--threads "$threads"); fi
start() {
  "$build/bench/zv_bench_serve" "${args[@]}" 2>"$work/serve.log" &
  pid=$!
  for _ in $(seq 1 100); do
    if grep -q "serving" "$work/serve.log" 2>/dev/null; then break; fi
    sleep 0.1
  done
  grep -q "serving" "$work/serve.log" || { cat "$work/serve.log" >&2; exit 1; }
}
stop() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}
# The page cache's lifetimes in the site settings; 0 turns a kind off.
cache_settings() {
  sed -i -E "s|<CacheIndex>[^<]*</CacheIndex>|<CacheIndex>$1</CacheIndex>|;
             s|<CacheStaple>[^<]*</CacheStaple>|<CacheStaple>$1</CacheStaple>|;
             s|<CacheContent>[^<]*</CacheContent>|<CacheContent>$1</CacheContent>|" "$work/site/config/config.xml"
  rm -rf "$work/site/cache"/*
}
start

run() {
  local name=$1 path=$2
  local out rps
  out=$(wrk -t 4 -c 64 -d "${seconds}s" "http://127.0.0.1:$port$path")
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  printf '%-34s %12s requests/s\n' "$name ($path)" "$rps"
  if grep -q -E 'Non-2xx|Socket errors' <<<"$out"; then grep -E 'Non-2xx|Socket errors' <<<"$out" >&2; fi
}
echo "zavio serve, 64 connections, ${seconds}s each, $(nproc) cores"
run "page" /bench.asp
run "static file" /images/bench.txt

# The front pages as they stand (the site's name and whatever the pages show so far), with a
# section and a content to show, built on every request and then served from the page cache.
stop
sqlite3 "$work/site/data/zavio.db" \
  "INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark) VALUES (1,'bench','1');
   INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Title,Examine,Intime) VALUES (1,1,'bench',1,1700000000);"
for mode in uncached cached; do
  if [[ $mode == cached ]]; then cache_settings 1440; else cache_settings 0; fi
  start
  run "home page, $mode" /index.asp
  run "section page, $mode" "/staple.asp?StapleId=1"
  run "content page, $mode" "/content.asp?StapleId=1&ContentId=1&Intime=1700000000"
  stop
done
