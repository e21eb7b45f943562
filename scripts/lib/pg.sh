# Starts and stops a throw-away PostgreSQL cluster on a private socket folder.
# pg_start [DIR] exports ZV_TEST_PG (a libpq URI) when the server runs; without DIR the cluster
# lives in a new temporary folder, removed again by pg_stop.

pg_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    [[ -x $d/initdb ]] && { echo "$d"; return 0; }
  done
  return 1
}

pg_start() {
  local dir=${1:-} bin user
  bin=$(pg_bin) || return 1
  if [[ -z $dir ]]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zv-pg-XXXXXX") || return 1
    ZV_PG_TEMP=1
  else
    rm -rf "$dir"
    mkdir -p "$dir"
  fi
  dir=$(cd "$dir" && pwd)
  user=$(id -un)
  local run=()
  if [[ $(id -u) == 0 ]]; then
    # PostgreSQL refuses to run as root: run the cluster as the account the package made.
    id postgres >/dev/null 2>&1 || return 1
    chown postgres "$dir"
    chmod 755 "$dir"
    run=(runuser -u postgres --)
    user=postgres
  fi
  "${run[@]}" "$bin/initdb" -D "$dir/data" -U "$user" -A trust --no-sync -E UTF8 >"$dir/initdb.log" 2>&1 || return 1
  "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses='' -c fsync=off -c full_page_writes=off -c max_connections=200 -c standard_conforming_strings=on" \
    start >/dev/null || return 1
  ZV_PG_DIR=$dir
  ZV_PG_RUN=("${run[@]}")
  ZV_PG_BIN=$bin
  export ZV_TEST_PG="postgresql://$user@/postgres?host=$dir"
  echo "test: PostgreSQL running for the tests ($ZV_TEST_PG)"
}

pg_stop() {
  if [[ -n ${ZV_PG_DIR:-} ]]; then
    "${ZV_PG_RUN[@]}" "$ZV_PG_BIN/pg_ctl" -D "$ZV_PG_DIR/data" -m fast stop >/dev/null 2>&1 || true
    [[ ${ZV_PG_TEMP:-0} == 1 ]] && rm -rf "$ZV_PG_DIR"
    ZV_PG_DIR=
  fi
}
