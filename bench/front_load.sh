#!/usr/bin/env bash
# Load benchmark of the front pages: the demo site (zavio init --demo) grown to 50 sections and
# 20,000 contents, served on a loopback port; wrk with 64 connections for ZV_BENCH_SECONDS (30)
# seconds on the home page, a section at its first and at its last page and a content page,
# each beside the same bytes served as a static file. Prints requests per second, the 99th
# percentile latency and the server's resident set after the run.
# Needs wrk and sqlite3 (ZV_SETUP_BENCH=1 scripts/setup installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${ZV_BUILD_DIR:-build/bench}
port=${ZV_BENCH_PORT:-18081}
seconds=${ZV_BENCH_SECONDS:-30}
for tool in wrk sqlite3 curl; do
  command -v "$tool" >/dev/null || { echo "front_load: $tool is missing (run ZV_SETUP_BENCH=1 scripts/setup)" >&2; exit 1; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 --target zavio >/dev/null

work=$(mktemp -d)
pid=""
cleanup() {
  if [[ -n $pid ]]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/server/zavio" init --root "$work/site" --source "$here/site" --demo >/dev/null

# 39 more sections below the three themes (50 in all), then 20,000 contents spread evenly over
# the sections that are not themes; section 2 keeps its demo contents at the front.
sqlite3 "$work/site/data/zavio.db" <<'SQL'
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 39)
INSERT INTO ZAVIO_STAPLE (SeqId, Follow, Mark, Title, Serial, ContentPage, StapleCount, Intime)
SELECT 100 + i, t, t || '_' || (100 + i), '栏目' || (100 + i), i, 10, 2, 1700000000
FROM (SELECT i, CASE i % 3 WHEN 0 THEN 1 WHEN 1 THEN 5 ELSE 8 END AS t FROM n);
UPDATE ZAVIO_STAPLE SET ContentPage = 10;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000),
  s(k, id, mark, title) AS (
    SELECT ROW_NUMBER() OVER (ORDER BY SeqId) - 1, SeqId, Mark, Title FROM ZAVIO_STAPLE WHERE Follow <> 0)
INSERT INTO ZAVIO_CONTENT (StapleId, StapleTitle, Title, Content, Length, Mark, Examine, Hit, Intime)
SELECT s.id, s.title, '测试内容第' || n.i || '篇',
       '这是一篇用于压力测试的内容，正文有几句话。[link,href=index.asp,text=首页]', 0, s.mark, 1, n.i % 97,
       1700000000 + n.i
FROM n JOIN s ON s.k = n.i % (SELECT COUNT(*) FROM s);
SQL
sections=$(sqlite3 "$work/site/data/zavio.db" "SELECT COUNT(*) FROM ZAVIO_STAPLE")
contents=$(sqlite3 "$work/site/data/zavio.db" "SELECT COUNT(*) FROM ZAVIO_CONTENT")
in_section=$(sqlite3 "$work/site/data/zavio.db" "SELECT COUNT(*) FROM ZAVIO_CONTENT WHERE StapleId=2")
last_page=$(( (in_section + 9) / 10 ))

"$build/server/zavio" serve --root "$work/site" --listen "127.0.0.1:$port" 2>"$work/serve.log" &
pid=$!
for _ in $(seq 1 100); do
  if grep -q "serving" "$work/serve.log" 2>/dev/null; then break; fi
  sleep 0.1
done
grep -q "serving" "$work/serve.log" || { cat "$work/serve.log" >&2; exit 1; }

accept='Accept: application/vnd.wap.xhtml+xml, application/xhtml+xml, image/gif'
run() {
  local name=$1 path=$2 out rps p99
  out=$(wrk -t 4 -c 64 -d "${seconds}s" --latency -H "$accept" "http://127.0.0.1:$port$path")
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  printf '%-44s %12s requests/s   p99 %8s\n' "$name" "$rps" "$p99"
  if grep -q -E 'Non-2xx|Socket errors' <<<"$out"; then grep -E 'Non-2xx|Socket errors' <<<"$out" >&2; fi
}
# Each page and, beside it, its own bytes as a static file under images/.
page() {
  local name=$1 path=$2 file
  file="bench_${name// /_}.html"
  curl -s -H "$accept" "http://127.0.0.1:$port$path" >"$work/site/images/$file"
  run "$name ($(stat -c %s "$work/site/images/$file") bytes)" "$path"
  run "  same bytes, static file" "/images/$file"
}
echo "zavio front pages: $sections sections, $contents contents ($in_section in section 2," \
  "$last_page pages), 64 connections, ${seconds}s each, $(nproc) cores"
page "home" /
page "section, page 1" "/staple.asp?StapleId=2"
page "section, last page" "/staple.asp?StapleId=2&PageNo=$last_page"
page "content" "/content.asp?StapleId=2&ContentId=3"
echo "resident set after the run: $(ps -o rss= -p "$pid" | tr -d ' ') KiB"
