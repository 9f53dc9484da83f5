#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, under the address and
# undefined-behaviour sanitizers, in a build folder of their own (or the one
# KIV_FUZZ_BUILD names), and runs each for a bounded time from the project's
# own sample files. A crash, a sanitizer report or a time-out of one input
# fails the script; the input that did it is left in the build folder
# (crash-*, timeout-*, oom-*).
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 30, or KIV_FUZZ_SECONDS;
#        KIV_FUZZ_JOBS limits the build's parallel jobs and the targets run at once)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIV_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-${KIV_FUZZ_SECONDS:-30}}
targets=(fuzz_pagefile fuzz_picture fuzz_formfile fuzz_rtf fuzz_csv)

# -O1 with line tables: enough for the reports of a finding, and far quicker
# to compile than -O2 -g
# (a build folder configured with KIV_FUZZ=ON already, as scripts/test.sh's,
# is used as it is)
if ! grep -q '^KIV_FUZZ:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_COMPILER=clang++ -DKIV_BUILD_TESTS=OFF -DKIV_PROGRAMS=OFF \
    -DKIV_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j "${KIV_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"

# seeds: the project's own files of each kind, and inputs that found faults
# (tests/fuzz/seeds/*), so every run plays them again first
seeds() {
  case "$1" in
    fuzz_pagefile) echo "$root/tests/fuzz/seeds/kiv" ;;
    fuzz_picture) echo "$root/tests/fixtures/metafile $root/tests/fuzz/seeds/picture" ;;
    fuzz_formfile) echo "$root/examples/salesreport/sales.kfm" ;;
    fuzz_rtf) echo "$root/tests/fuzz/seeds/rtf" ;;
    fuzz_csv) echo "$root/tests/fuzz/seeds/csv" ;;
  esac
}

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# leaks are looked for neither per input nor at exit (see below)
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=0
cd "$build"
# each target is one process on one processor: as many run at once as the
# machine has processors (or KIV_FUZZ_JOBS)
run() { # TARGET
  local t=$1 corpus=$build/corpus/$1
  rm -rf "$corpus"
  mkdir -p "$corpus"
  for s in $(seeds "$t"); do
    if [ -d "$s" ]; then cp "$s"/* "$corpus"/; else cp "$s" "$corpus"/; fi
  done
  # leaks are not looked for: Qt keeps caches (fonts, image readers) for the
  # life of the process, which would read as leaks of the first inputs
  "$build/tests/$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 -max_len=65536 \
    -detect_leaks=0 -print_final_stats=1 "$corpus" >"$build/$t.log" 2>&1
}
jobs=${KIV_FUZZ_JOBS:-$(nproc)}
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  echo "== $t: $seconds s"
  rm -f "$build/$t.rc"
  { rc=0; run "$t" || rc=$?; echo "$rc" >"$build/$t.rc"; } &
done
wait
status=0
for t in "${targets[@]}"; do
  if [ "$(cat "$build/$t.rc" 2>/dev/null)" != 0 ]; then
    echo "$t FAILED:"
    tail -n 60 "$build/$t.log"
    status=1
  else
    echo "$t: $(grep -E '^(stat::number_of_executed_units|Done )' "$build/$t.log" | tr '\n' ' ')"
  fi
done
exit $status
