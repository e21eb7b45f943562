# Checks of the C++ sources, used by scripts/lint and scripts/test: their layout against
# .clang-format and clang-tidy's checks of .clang-tidy over every source of the build (benchmarks
# included). Both are set up for the clang-format and clang-tidy 14 of Debian 12. Each function
# runs from the top of the work tree and returns non-zero on any difference or finding.

lint_jobs() { echo "${ZV_LINT_JOBS:-$(nproc)}"; }

# Notes a tool whose version the settings were not checked against.
lint_versions() {
  local tool version
  for tool in clang-format clang-tidy; do
    version=$("$tool" --version | grep -oE 'version [0-9]+' | grep -oE '[0-9]+' | head -n 1)
    if [[ $version != 14 ]]; then
      echo "lint: $tool $version is installed; the settings are checked against version 14"
    fi
  done
}

# Every tracked C++ file, NUL-separated.
lint_files() { git ls-files -z '*.cpp' '*.hpp'; }

# Rewrites every tracked C++ file as .clang-format lays it out.
lint_fix_format() {
  lint_files | xargs -0 -r -P "$(lint_jobs)" -n 16 clang-format -i
  echo "lint: format: every file rewritten as .clang-format writes it"
}

# Layout: every tracked C++ file as clang-format would write it. Each file is checked on its own
# so that parallel runs do not mix their reports.
lint_format() {
  local unformatted file
  unformatted=$(lint_files | xargs -0 -r -P "$(lint_jobs)" -I{} \
    sh -c 'clang-format --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' sh {} | sort)
  if [[ -z $unformatted ]]; then
    echo "lint: format: every file as .clang-format writes it"
    return 0
  fi
  for file in $(head -n 3 <<<"$unformatted"); do
    clang-format --dry-run "$file" 2>&1 | head -n 12
  done
  echo "$unformatted"
  echo "lint: format: $(wc -l <<<"$unformatted") files differ from .clang-format" \
    "(scripts/lint --fix-format rewrites them all)"
  return 1
}

# lint_tidy DIR: clang-tidy over every source of the project in DIR's compile_commands.json. DIR
# is configured here with the benchmarks on; it is never built, as clang-tidy needs only the
# compile commands.
lint_tidy() {
  local build=$1 here tidy_log findings status=0
  here=$(pwd)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_BUILD_BENCH=ON >/dev/null || return 1
  tidy_log="$build/tidy.log"
  # The build's compiler is GCC: options clang does not know are no finding.
  if ! run-clang-tidy -p "$build" -j "$(lint_jobs)" -quiet -extra-arg=-Wno-unknown-warning-option \
      "^$here/" >"$tidy_log" 2>&1; then
    status=1
  fi
  # A header's finding is reported once per source that includes it: each is listed once.
  # run-clang-tidy asks for colours: they are taken out first.
  findings=$(sed -E 's/\x1b\[[0-9;]*m//g' "$tidy_log" | grep -E '^/.*:[0-9]+:[0-9]+: (warning|error): ' |
    sed -e "s#^$here/##" -e 's/,-warnings-as-errors\]/]/' | sort -u || true)
  if [[ -n $findings ]]; then
    echo "$findings"
    echo "lint: tidy: findings by check:"
    grep -oE '\[[a-z0-9.-]+' <<<"$findings" | tr -d '[' | sort | uniq -c | sort -rn
    echo "lint: tidy: $(wc -l <<<"$findings") findings (the full output is in $tidy_log)"
    return 1
  fi
  if [[ $status != 0 ]]; then
    tail -n 40 "$tidy_log"
    echo "lint: tidy: clang-tidy failed (see $tidy_log)"
    return 1
  fi
  echo "lint: tidy: no finding"
}
