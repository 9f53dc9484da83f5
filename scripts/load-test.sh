#!/usr/bin/env bash
# Runs the tests as a loaded CI machine does: on two processors shared with
# two busy loops. The whole suite N times, then the window tests K rounds
# more on their own under the same load; prints each run's time, the tests
# that failed and those that ran into their time limit, and exits non-zero
# when any did.
#
#   scripts/load-test.sh [-n N] [-k K] [-c A,B] [-R REGEX] [BUILD]
#
# N defaults to 3 and K to 10 (0 leaves that part out); -c names the two
# processors (default 0,1); -R runs only the tests matching REGEX. BUILD
# (default build-test) holds the built tests (scripts/test.sh builds them).
# KIV_DISPLAYS=N runs the window tests on a pool of N displays (test-env.sh).
# Logs go to BUILD/load-test/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3 rounds=10 cpus=0,1 regex=
while getopts n:k:c:R: opt; do
  case $opt in
  n) runs=$OPTARG ;;
  k) rounds=$OPTARG ;;
  c) cpus=$OPTARG ;;
  R) regex=$OPTARG ;;
  *) sed -n '2,14s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "${1:-$root/build-test}" && pwd)
. "$root/scripts/test-env.sh"
export KIV_BUSY_CASES=1  # the window tests' cases of a busy machine

busy=()
stop() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop EXIT
for _ in 1 2; do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  busy+=($!)
done

logs=$build/load-test
mkdir -p "$logs"
bad=0
# One ctest run on the two processors; prints its time and the tests that
# failed, "(Timeout)" marking those that hung.
run() {
  local name=$1; shift
  local start=$SECONDS rc=0
  taskset -c "$cpus" ctest --test-dir "$build" -j 2 --timeout 600 --output-on-failure ${regex:+-R "$regex"} "${ctest_pool[@]}" "$@" \
    >"$logs/$name.log" 2>&1 || rc=$?
  local failed
  failed=$(sed -n '/^The following tests FAILED:/,$p' "$logs/$name.log" | grep -E '^[[:space:]]+[0-9]+ - ' || true)
  printf '%s: %d s, %s\n' "$name" $((SECONDS - start)) "$(grep -E '% tests passed' "$logs/$name.log" || echo "no summary (exit $rc)")"
  if [ -n "$failed" ] || [ $rc -ne 0 ]; then
    bad=1
    printf '%s\n' "$failed" | sed 's/^[[:space:]]*/  /'
    printf '%s\n' "$failed" >>"$logs/failures.txt"
  fi
}

: >"$logs/failures.txt"
for i in $(seq 1 "$runs"); do
  run "suite-$i"
done
for i in $(seq 1 "$rounds"); do
  run "screen-$i" -L screen
done
if [ -s "$logs/failures.txt" ]; then
  echo "failures over every run (count, test):"
  sed -E 's/^[[:space:]]*[0-9]+ - //' "$logs/failures.txt" | sort | uniq -c | sort -rn
fi
exit $bad
