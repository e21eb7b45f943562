# The console's browser suite (tests/browser): a fresh site root, the real server on a free
# loopback port, node's test runner driving Debian's headless Chromium; the server is stopped
# whatever the outcome. Screenshots and the server's log are kept under <build>/browser.
# Usage: source scripts/lib/browser.sh; browser_setup; browser_suite BUILD_DIR

browser_checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian's Chromium (with a CJK font for the screenshots) and Node, then the suite's pinned
# packages from its package-lock.json; the browser itself is never downloaded by npm.
browser_setup() {
  local packages=(chromium fonts-wqy-zenhei) missing=() p
  command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    local sudo=""
    if [[ $(id -u) != 0 ]]; then sudo="sudo"; fi
    echo "setup: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  (cd "$browser_checkout/tests/browser" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}

browser_suite() {
  local build=$1
  local zavio="$build/server/zavio"
  local suite="$browser_checkout/tests/browser"
  local out="$build/browser"
  if [[ ! -x /usr/bin/chromium || ! -d $suite/node_modules/playwright-core ]]; then
    echo "browser: Chromium or the suite's packages are missing (run scripts/setup)" >&2
    return 1
  fi

  local work
  work=$(mktemp -d)
  rm -rf "$out"
  mkdir -p "$out"
  local password
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  if ! "$zavio" init --root "$work/site" --admin-password "$password" >"$out/init.log" 2>&1; then
    cat "$out/init.log" >&2
    rm -rf "$work"
    return 1
  fi

  # The server names its port on its first log line; the line is awaited through a pipe.
  mkfifo "$work/log"
  "$zavio" serve --root "$work/site" --listen 127.0.0.1:0 --threads 4 2>"$work/log" &
  local server=$!
  local log_fd line base=""
  exec {log_fd}<"$work/log"
  while IFS= read -r -u "$log_fd" line; do
    printf '%s\n' "$line" >>"$out/server.log"
    if [[ $line =~ serving\ .*\ at\ (http://127\.0\.0\.1:[0-9]+/) ]]; then
      base=${BASH_REMATCH[1]}
      break
    fi
  done
  cat <&"$log_fd" >>"$out/server.log" &
  local drain=$!
  exec {log_fd}<&-

  local status=1
  if [[ -n $base ]]; then
    local started=$EPOCHREALTIME out_abs
    out_abs=$(cd "$out" && pwd)
    # One file at a time: each logs in as the first administrator, and a later login of the same
    # administrator ends the earlier one.
    if (
      cd "$suite" &&
        ZV_BROWSER_BASE=$base ZV_ADMIN_NAME=admin ZV_ADMIN_PASSWORD=$password ZV_BROWSER_OUT=$out_abs \
          node --test --test-concurrency=1 --test-reporter=spec ./*.test.mjs
    ); then
      status=0
    else
      status=$?
    fi
    local took
    took=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    echo "browser: the suite took $took s; screenshots in $out"
  else
    echo "browser: the server did not start; its log:" >&2
    cat "$out/server.log" >&2
  fi

  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  wait "$drain" 2>/dev/null || true
  rm -rf "$work"
  return "$status"
}
