#!/usr/bin/env bash
# Load benchmark of the front pages against nginx serving the same bytes. The demo site
# (zavio init --demo) is grown to 50 sections and 20,000 contents and served twice on loopback,
# once with the page cache off and once with it on. For each handset (WML, XHTML MP, desktop),
# page (home, a section's first and last page, a content page) and cache state, the page's own
# bytes are put where nginx serves them, and wrk runs on the page and then on nginx's copy, one
# right after the other, so that both meet the same load from whatever else runs on the machine.
# Also the server's own static path against nginx on the same file. Prints one table: requests
# per second, p50 and p99 latency, requests over 2 s (wrk's time-outs) and the ratio to nginx,
# and the resident set of both servers before and after.
#
#   ZV_BENCH_SECONDS   seconds per wrk run (default 10)
#   ZV_BENCH_SOAK=1    instead of the matrix: two 60-second runs on the cached and the uncached
#                      home page, printing the resident set after each
#   ZV_BENCH_HANDSETS  handsets measured (default "wml xhtml desktop"; "none" for the static file
#                      alone)
#   ZV_BUILD_DIR       Release build folder (default build/release)
# Needs wrk, nginx, sqlite3 and curl (ZV_SETUP_BENCH=1 scripts/setup installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${ZV_BUILD_DIR:-build/release}
seconds=${ZV_BENCH_SECONDS:-10}
connections=${ZV_BENCH_CONNECTIONS:-64}
port_uncached=${ZV_BENCH_PORT:-18081}
port_cached=$((port_uncached + 1))
port_nginx=$((port_uncached + 2))
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
for tool in wrk sqlite3 curl "$nginx_bin"; do
  command -v "$tool" >/dev/null || { echo "front_load: $tool is missing (run ZV_SETUP_BENCH=1 scripts/setup)" >&2; exit 1; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 6 --target zavio >/dev/null

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$build/server/zavio" init --root "$work/uncached" --source "$here/site" --demo >/dev/null

sqlite3 "$work/uncached/data/zavio.db" <"$here/bench/grow_demo.sql"
db="$work/uncached/data/zavio.db"
sections=$(sqlite3 "$db" "SELECT COUNT(*) FROM ZAVIO_STAPLE")
contents=$(sqlite3 "$db" "SELECT COUNT(*) FROM ZAVIO_CONTENT")
in_section=$(sqlite3 "$db" "SELECT COUNT(*) FROM ZAVIO_CONTENT WHERE StapleId=2")
last_page=$(( (in_section + 9) / 10 ))

# The same site with the page cache on (the demo's settings) and, in the first copy, off.
cp -a "$work/uncached" "$work/cached"
sed -i -E 's#<(CacheIndex|CacheStaple|CacheContent)>[0-9]*</#<\1>0</#' "$work/uncached/config/config.xml"

start_zavio() {
  local root=$1 port=$2 log=$3
  "$build/server/zavio" serve --root "$root" --listen "127.0.0.1:$port" 2>"$log" &
  pids+=($!)
  for _ in $(seq 1 100); do
    if grep -q "serving" "$log" 2>/dev/null; then return; fi
    sleep 0.1
  done
  cat "$log" >&2
  exit 1
}
start_zavio "$work/uncached" "$port_uncached" "$work/uncached.log"
pid_uncached=${pids[-1]}
start_zavio "$work/cached" "$port_cached" "$work/cached.log"
pid_cached=${pids[-1]}

mkdir -p "$work/nginx/html" "$work/nginx/logs"
chmod -R a+rX "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes auto;
daemon off;
user $(id -un);
error_log $work/nginx/logs/error.log;
pid $work/nginx/logs/nginx.pid;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/logs/body;
  proxy_temp_path $work/nginx/logs/proxy;
  fastcgi_temp_path $work/nginx/logs/fastcgi;
  uwsgi_temp_path $work/nginx/logs/uwsgi;
  scgi_temp_path $work/nginx/logs/scgi;
  types { text/vnd.wap.wml wml; application/vnd.wap.xhtml+xml xhtml; application/xhtml+xml html; image/gif gif; }
  server {
    listen 127.0.0.1:$port_nginx;
    root $work/nginx/html;
  }
}
EOF
"$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/logs/start.log" &
pids+=($!)
for _ in $(seq 1 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port_nginx/" && break
  sleep 0.1
done

rss() { ps -o rss= -p "$1" | tr -d ' '; }
# The resident set of nginx: master and workers together.
rss_nginx() { ps -o rss= --ppid "$(cat "$work/nginx/logs/nginx.pid")" | awk '{s += $1} END {print s}'; }

accept_wml='text/vnd.wap.wml, image/vnd.wap.wbmp'
accept_xhtml='application/vnd.wap.xhtml+xml, application/xhtml+xml, image/gif'
accept_desktop='text/html,application/xhtml+xml,application/xml;q=0.9,image/png,*/*;q=0.8'

# One wrk run: "requests/s p50 p99 over-2s", latencies in milliseconds.
measure() {
  local url=$1 accept=$2 out
  out=$(wrk -t 4 -c "$connections" -d "${seconds}s" --timeout 2s --latency -H "Accept: $accept" "$url")
  awk '
    function ms(v) {
      if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
      if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
      if (v ~ /s$/) return substr(v, 1, length(v) - 1) * 1000
      return v
    }
    /Requests\/sec/ {rps = $2}
    $1 == "50%" {p50 = ms($2)}
    $1 == "99%" {p99 = ms($2)}
    /Socket errors/ {for (i = 1; i <= NF; i++) if ($i == "timeout") late = $(i + 1)}
    /Non-2xx/ {bad = $NF}
    END {printf "%d %.2f %.2f %d %d\n", rps, p50, p99, late + 0, bad + 0}' <<<"$out"
}

row() {
  local handset=$1 page=$2 state=$3 bytes=$4 ours=$5 theirs=$6
  read -r r1 a1 b1 l1 n1 <<<"$ours"
  read -r r2 a2 b2 _ _ <<<"$theirs"
  printf '%-9s %-20s %-8s %7s | %10s %7s %7s %5s | %10s %7s %7s | %6s\n' "$handset" "$page" "$state" "$bytes" \
    "$r1" "$a1" "$b1" "$l1" "$r2" "$a2" "$b2" "$(awk -v a="$r1" -v b="$r2" 'BEGIN {printf "%.3f", b ? a / b : 0}')"
  if [[ $n1 != 0 ]]; then echo "  ($n1 answers were not 2xx)"; fi
}

if [[ ${ZV_BENCH_SOAK:-0} == 1 ]]; then
  seconds=60
  echo "resident set before: uncached $(rss "$pid_uncached") KiB, cached $(rss "$pid_cached") KiB"
  for run in 1 2; do
    measure "http://127.0.0.1:$port_uncached/" "$accept_xhtml" >/dev/null
    measure "http://127.0.0.1:$port_cached/" "$accept_xhtml" >/dev/null
    echo "resident set after 60-s run $run: uncached $(rss "$pid_uncached") KiB, cached $(rss "$pid_cached") KiB"
  done
  exit 0
fi

echo "zavio front pages: $sections sections, $contents contents ($in_section in section 2, $last_page pages)," \
  "$connections connections, ${seconds}s per run, $(nproc) cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %-20s %-8s %7s | %10s %7s %7s %5s | %10s %7s %7s | %6s\n' \
  handset page cache bytes "zavio r/s" "p50 ms" "p99 ms" ">2s" "nginx r/s" "p50 ms" "p99 ms" ratio
rss_before="zavio uncached $(rss "$pid_uncached") KiB, zavio cached $(rss "$pid_cached") KiB, nginx $(rss_nginx) KiB"

# The static path: a picture of the demo site from both servers.
static=$(cd "$work/cached/images" && ls -S -- *.gif | tail -1)
cp "$work/cached/images/$static" "$work/nginx/html/$static"
chmod a+r "$work/nginx/html/$static"
row "-" "static file" "-" "$(stat -c %s "$work/cached/images/$static")" \
  "$(measure "http://127.0.0.1:$port_cached/images/$static" "$accept_xhtml")" \
  "$(measure "http://127.0.0.1:$port_nginx/$static" "$accept_xhtml")"

pages=("home|/" "section, page 1|/staple.asp?StapleId=2" "section, page $last_page|/staple.asp?StapleId=2&PageNo=$last_page"
       "content|/content.asp?StapleId=2&ContentId=3")
for handset in ${ZV_BENCH_HANDSETS:-wml xhtml desktop}; do
  case $handset in
    none) continue ;;
    wml) accept=$accept_wml ext=wml ;;
    xhtml) accept=$accept_xhtml ext=xhtml ;;
    desktop) accept=$accept_desktop ext=html ;;
  esac
  for entry in "${pages[@]}"; do
    name=${entry%%|*}
    path=${entry#*|}
    for state in uncached cached; do
      port=$port_uncached
      [[ $state == cached ]] && port=$port_cached
      file="p$RANDOM$RANDOM.$ext"
      # Twice, so that the cached server has stored the page before it is measured.
      curl -s -H "Accept: $accept" -o /dev/null "http://127.0.0.1:$port$path"
      curl -s -H "Accept: $accept" -o "$work/nginx/html/$file" "http://127.0.0.1:$port$path"
      chmod a+r "$work/nginx/html/$file"
      row "$handset" "$name" "$state" "$(stat -c %s "$work/nginx/html/$file")" \
        "$(measure "http://127.0.0.1:$port$path" "$accept")" \
        "$(measure "http://127.0.0.1:$port_nginx/$file" "$accept")"
    done
  done
done
echo "resident set before: $rss_before"
echo "resident set after:  zavio uncached $(rss "$pid_uncached") KiB, zavio cached $(rss "$pid_cached") KiB," \
  "nginx $(rss_nginx) KiB"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
