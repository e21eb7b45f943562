#!/usr/bin/env bash
# The media import of a staging folder of ZV_BENCH_FILES (1000) small files, through the real
# server on a loopback port: a fresh site root, the administrator logged in, one topic to take
# the contents. Three runs, each on a freshly filled images/temp:
#   files      every file directly in images/temp, no section (items only)
#   contents   every file directly in images/temp, into the topic (one content per file)
#   folders    the files in sub-folders of 50, into the topic (one content per folder)
# The files are pictures (a 16x16 GIF, within the fitting box, so only their header is read),
# ring tones and texts in the ratio 8:1:1. Prints the seconds of each import and per file.
# Needs curl.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${ZV_BUILD_DIR:-build/bench}
port=${ZV_BENCH_PORT:-18083}
files=${ZV_BENCH_FILES:-1000}
command -v curl >/dev/null || { echo "matter_import_load: curl is missing" >&2; exit 1; }

name=matter_import_load
# shellcheck source=lib/console_site.sh
source "$here/bench/lib/console_site.sh"
console_site_start
post() {  # post TARGET FIELD=VALUE... : a multipart form, the answer on stdout
  local target=$1
  shift
  local args=()
  for f in "$@"; do args+=(-F "$f"); done
  curl -s -H "Cookie: MEMID=$memid" -H "Origin: $base" "${args[@]}" "$base/$target"
}
post "admin_staple.asp?Handle=add&Type=0&Option=1" "Title=bench" >/dev/null
staple=$(sqlite3 "$site/data/zavio.db" "SELECT MAX(SeqId) FROM ZAVIO_STAPLE")
[[ -n $staple ]] || { echo "matter_import_load: no topic was made" >&2; exit 1; }

# A 16x16 GIF.
printf 'GIF89a\x10\x00\x10\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x10\x00\x10\x00\x00\x02\x0e\x8c\x8f\xa9\xcb\xed\x0f\xa3\x9c\xb4\xda\x8b\xb3\x3e\x05\x00;' >"$work/p.gif"
stage() {  # stage PER_FOLDER : fills images/temp (0 = no sub-folders)
  local per=$1 dir="$site/images/temp" i
  rm -rf "$dir"
  mkdir -p "$dir"
  for ((i = 0; i < files; i++)); do
    if ((per > 0)); then dir="$site/images/temp/f$((i / per))"; mkdir -p "$dir"; fi
    case $((i % 10)) in
      8) printf 'MThd' >"$dir/t$i.mid" ;;
      9) printf 'text %d' "$i" >"$dir/n$i.txt" ;;
      *) cp "$work/p.gif" "$dir/p$i.gif" ;;
    esac
  done
}
run() {  # run NAME STAPLE PER_FOLDER
  stage "$3"
  local start end answer
  start=$(date +%s.%N)
  answer=$(post "admin_matter.asp?Handle=add&Option=2" "Attach=0" "Staple=$2" "Keep=0" "Place=0" |
    iconv -f GB2312 -t UTF-8)
  end=$(date +%s.%N)
  local counters
  counters=$(grep -o 'MsgBox.show([^;]*' <<<"$answer" | sed 's/\\u003C/</g')
  awk -v n="$1" -v s="$start" -v e="$end" -v f="$files" -v c="$counters" \
    'BEGIN { printf "%-9s %7.2f s  %7.2f ms per file   %s\n", n, e - s, 1000 * (e - s) / f, c }'
}
echo "zavio media import: $files files, $(nproc) cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
run files 0 0
run contents "$staple" 0
run folders "$staple" 50
