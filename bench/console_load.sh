#!/usr/bin/env bash
# Load benchmark of the console: a fresh site root served on a loopback port, the administrator
# logged in through admin_login.asp, then wrk with 16 connections for ZV_BENCH_SECONDS (30)
# seconds on the title bar page (admin.asp?Handle=Head), which passes the whole login guard (the
# visitor memory file, the administrator's row and his group's row) on every request. Prints
# requests per second, the 99th percentile latency and the load of the machine before the run.
# Needs wrk and curl (ZV_SETUP_BENCH=1 scripts/setup installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${ZV_BUILD_DIR:-build/bench}
port=${ZV_BENCH_PORT:-18082}
seconds=${ZV_BENCH_SECONDS:-30}
connections=${ZV_BENCH_CONNECTIONS:-16}
for tool in wrk curl; do
  command -v "$tool" >/dev/null || { echo "console_load: $tool is missing (run ZV_SETUP_BENCH=1 scripts/setup)" >&2; exit 1; }
done

name=console_load
# shellcheck source=lib/console_site.sh
source "$here/bench/lib/console_site.sh"
console_site_start
status=$(curl -s -o /dev/null -w '%{http_code}' -H "Cookie: MEMID=$memid" "$base/admin.asp?Handle=Head")
[[ $status == 200 ]] || { echo "console_load: the title bar answered $status" >&2; exit 1; }

echo "zavio console: $connections connections, ${seconds}s, $(nproc) cores, load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
out=$(wrk -t 4 -c "$connections" -d "${seconds}s" --latency -H "Cookie: MEMID=$memid" "$base/admin.asp?Handle=Head")
rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
printf '%-44s %12s requests/s   p99 %8s\n' "title bar (admin.asp?Handle=Head)" "$rps" "$p99"
if grep -q -E 'Non-2xx|Socket errors' <<<"$out"; then grep -E 'Non-2xx|Socket errors' <<<"$out" >&2; fi
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
