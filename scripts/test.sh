#!/usr/bin/env bash
# Sets everything up, builds the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, starts a CUPS queue and runs every test.
set -euo pipefail
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-test
# One build serves the tests and the fuzz targets: clang, under the address
# and undefined-behaviour sanitizers, with the fuzzer's coverage marks in the
# library. Line tables only (-g1): enough for the sanitizers' reports, and a
# fifth less compile time than full debug information. -Og keeps half the
# checks' data out of every program start (each test is a program of its
# own), and the tests' code runs faster. A build folder made by another
# compiler is configured afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$build/CMakeCache.txt"; then
  rm -f "$build/CMakeCache.txt"
fi
"$root/scripts/setup.sh" "$build" -DCMAKE_CXX_COMPILER=clang++ -DKIV_SANITIZE=ON -DKIV_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -Og"
# the packages' release build goes through
# ccache too, as setup.sh's does: a second run compiles only what changed
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
# CUPS, PostgreSQL, the X server and the tests' environment
. "$root/scripts/test-env.sh"
# packaging (install, find_package, pkg-config, add_subdirectory, the Debian
# packages with lintian and dpkg), fault injection (full disk, read-only
# folder, missing TMPDIR, kill -9, FIFO, output equal to input), the fuzz
# targets (20 s each under the sanitizers, a finding fails the run) and the
# API reference (a Doxygen warning fails it). Each step's failure is named
# again after ctest's summary, so that the end of the output tells what failed.
failed=()
cmake --build "$build" --target docs >"$build/docs.log" 2>&1 || failed+=(docs)
cat "$build/docs.log"
# shown as it goes and kept for the end (a step's failure leaves a mark)
rm -f "$build"/*.failed
{ "$root/scripts/package-test.sh" "$build" || touch "$build/package-test.failed"; } 2>&1 | tee "$build/package-test.log"
[ ! -e "$build/package-test.failed" ] || failed+=(package-test)
# fault injection runs one program at a time: it runs beside the fuzz runs,
# which leave processors free, and reports when both are done
"$root/scripts/fault-test.sh" "$build" >"$build/fault-test.log" 2>&1 &
fault_pid=$!
{ KIV_FUZZ_BUILD=$build "$root/scripts/fuzz.sh" "${KIV_FUZZ_SECONDS:-20}" || touch "$build/fuzz.failed"; } 2>&1 |
  tee "$build/fuzz.log"
[ ! -e "$build/fuzz.failed" ] || failed+=(fuzz)
wait "$fault_pid" || failed+=(fault-test)
cat "$build/fault-test.log"
cd "$build"
# the window tests on one display, or on KIV_DISPLAYS of them (test-env.sh;
# the README says why one is the default)
ctest --output-on-failure -j "$(nproc)" --timeout 600 "${ctest_pool[@]}" || failed+=(ctest)
[ ${#failed[@]} = 0 ] && { echo "test.sh: every step passed"; exit 0; }
for step in "${failed[@]}"; do
  echo "test.sh: FAILED $step"
  case $step in
    docs) grep -i "warning\|error" "$build/docs.log" | tail -n 20 ;;
    package-test) grep -A40 "^FAIL" "$build/package-test.log" | tail -n 60 ;;
    fuzz) sed -n '/FAILED:/,$p' "$build/fuzz.log" | tail -n 60 ;;
    fault-test) grep "^FAIL\|^fault:\|^cannot" "$build/fault-test.log" | tail -n 40 ;;
  esac
done
exit 1
