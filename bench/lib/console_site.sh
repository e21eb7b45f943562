# Shared by the console benchmarks: builds zavio (Release) in $build, makes a fresh site root,
# serves it on 127.0.0.1:$port and logs the administrator in. Sets work (a temporary folder,
# removed at exit with the server stopped), site, base and memid. Callers set here, build, port
# and name (their own name for messages) before calling console_site_start.
console_site_start() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j 6 --target zavio >/dev/null

  work=$(mktemp -d)
  pid=""
  trap console_site_cleanup EXIT

  local password
  password="bench-$(date +%s)"
  site="$work/site"
  "$build/server/zavio" init --root "$site" --source "$here/site" --admin-password "$password" >/dev/null
  "$build/server/zavio" serve --root "$site" --listen "127.0.0.1:$port" 2>"$work/serve.log" &
  pid=$!
  for _ in $(seq 1 100); do
    if grep -q "serving" "$work/serve.log" 2>/dev/null; then break; fi
    sleep 0.1
  done
  grep -q "serving" "$work/serve.log" || { cat "$work/serve.log" >&2; exit 1; }

  base="http://127.0.0.1:$port"
  memid=$(curl -s -o /dev/null -D - -H "Origin: $base" --data-urlencode "Name=admin" \
    --data-urlencode "Password=$password" "$base/admin_login.asp" |
    sed -n 's/^Set-Cookie: MEMID=\([A-Z0-9]*\);.*/\1/p' | tr -d '\r')
  [[ -n $memid ]] || { echo "$name: the login failed" >&2; exit 1; }
}

console_site_cleanup() {
  if [[ -n $pid ]]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
