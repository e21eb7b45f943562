#!/usr/bin/env bash
# Instructions per request of the front pages, counted by callgrind: unlike requests per second
# these do not move with whatever else loads the machine. The grown demo site (as in
# front_load.sh) is served under valgrind with one page worker and one network thread; for each
# page the first requests warm the server up uncounted, then ZV_PROFILE_REQUESTS requests on one
# kept-alive connection are counted. Prints one line per page: instructions per request, with
# the page cache off and on.
#
#   ZV_PROFILE_REQUESTS  counted requests per page (default 200)
#   ZV_PROFILE_PAGES     space-separated names among: static home section last content (default all)
#   ZV_PROFILE_HANDSETS  space-separated among: wml xhtml desktop (default xhtml)
#   ZV_PROFILE_KEEP=DIR  keeps each callgrind output file in DIR (for callgrind_annotate)
#   ZV_BUILD_DIR         build folder (default build/profile, optimised with debug symbols)
# Needs valgrind, sqlite3, curl and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${ZV_BUILD_DIR:-build/profile}
requests=${ZV_PROFILE_REQUESTS:-200}
page_names=${ZV_PROFILE_PAGES:-static home section last content}
handsets=${ZV_PROFILE_HANDSETS:-xhtml}
keep=${ZV_PROFILE_KEEP:-}
port=${ZV_BENCH_PORT:-18091}
for tool in valgrind callgrind_control sqlite3 curl python3; do
  command -v "$tool" >/dev/null || { echo "front_profile: $tool is missing" >&2; exit 1; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 6 --target zavio >/dev/null

work=$(mktemp -d)
pid=""
cleanup() {
  if [[ -n $pid ]]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/server/zavio" init --root "$work/cached" --source "$here/site" --demo >/dev/null
sqlite3 "$work/cached/data/zavio.db" <"$here/bench/grow_demo.sql"
in_section=$(sqlite3 "$work/cached/data/zavio.db" "SELECT COUNT(*) FROM ZAVIO_CONTENT WHERE StapleId=2")
last_page=$(( (in_section + 9) / 10 ))
cp -a "$work/cached" "$work/uncached"
sed -i -E 's#<(CacheIndex|CacheStaple|CacheContent)>[0-9]*</#<\1>0</#' "$work/uncached/config/config.xml"
static=$(cd "$work/cached/images" && ls -S -- *.gif | tail -1)

# N requests on one kept-alive connection; fails unless every answer is 200.
cat >"$work/client.py" <<'PY'
import http.client, sys
port, path, accept, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
c = http.client.HTTPConnection("127.0.0.1", port)
for _ in range(count):
    c.request("GET", path, headers={"Accept": accept})
    r = c.getresponse()
    r.read()
    if r.status != 200:
        sys.exit(f"{path}: status {r.status}")
PY

accept_of() {
  case $1 in
    wml) echo 'text/vnd.wap.wml, image/vnd.wap.wbmp' ;;
    xhtml) echo 'application/vnd.wap.xhtml+xml, application/xhtml+xml, image/gif' ;;
    desktop) echo 'text/html,application/xhtml+xml,application/xml;q=0.9,image/png,*/*;q=0.8' ;;
  esac
}
path_of() {
  case $1 in
    static) echo "/images/$static" ;;
    home) echo "/" ;;
    section) echo "/staple.asp?StapleId=2" ;;
    last) echo "/staple.asp?StapleId=2&PageNo=$last_page" ;;
    content) echo "/content.asp?StapleId=2&ContentId=3" ;;
  esac
}

# Instructions per request of one page on one site.
profile() {
  local root=$1 path=$2 accept=$3 tag=$4 out="$work/callgrind.out"
  rm -f "$out"
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" \
    "$build/server/zavio" serve --root "$root" --listen "127.0.0.1:$port" --threads 1 \
    2>"$work/serve.log" &
  pid=$!
  for _ in $(seq 1 600); do
    if grep -q "serving" "$work/serve.log" 2>/dev/null; then break; fi
    sleep 0.1
  done
  grep -q "serving" "$work/serve.log" || { cat "$work/serve.log" >&2; exit 1; }
  python3 "$work/client.py" "$port" "$path" "$accept" 20
  callgrind_control -i on "$pid" >/dev/null 2>&1
  python3 "$work/client.py" "$port" "$path" "$accept" "$requests"
  callgrind_control -i off "$pid" >/dev/null 2>&1
  kill -TERM "$pid"
  wait "$pid" || true
  pid=""
  local total
  total=$(awk '/^totals:/ {print $2}' "$out")
  [[ -n $keep ]] && mkdir -p "$keep" && cp "$out" "$keep/callgrind.$tag"
  echo $((total / requests))
}

echo "instructions per request ($requests counted requests each, one page worker)"
printf '%-9s %-10s %12s %12s\n' handset page uncached cached
for handset in $handsets; do
  accept=$(accept_of "$handset")
  for page in $page_names; do
    path=$(path_of "$page")
    if [[ $page == static ]]; then
      printf '%-9s %-10s %12s %12s\n' - static - "$(profile "$work/cached" "$path" "$accept" static)"
      continue
    fi
    printf '%-9s %-10s %12s %12s\n' "$handset" "$page" \
      "$(profile "$work/uncached" "$path" "$accept" "$handset-$page-uncached")" \
      "$(profile "$work/cached" "$path" "$accept" "$handset-$page-cached")"
  done
done
