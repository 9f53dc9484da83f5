#!/usr/bin/env bash
# Fault injection: runs the programs (and through them the library's page
# file, PDF, RTF, PNG and form-file writers) against a full tmpfs, a
# read-only folder, a missing TMPDIR, kill -9 mid-run, a FIFO as target and
# an output that is also an input. In each case the earlier good file must
# survive byte for byte, no temporary file may be left, and the message must
# name what failed. Cases that need a mount the system refuses are reported
# as skipped, never as passed.
# Usage: scripts/fault-test.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-test}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
work=$(mktemp -d "${TMPDIR:-/tmp}/kivfault-XXXXXX")
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
passed=0 failed=0 skipped=0
pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1: $2"; }
skip() { skipped=$((skipped + 1)); echo "SKIP $1: $2"; }

kiv=$build/apps/kiv
kivdemo=$build/apps/kivdemo
sales=$build/examples/salesreport
kivform=$build/examples/kivform
firstreport=$build/examples/firstreport
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime

# ---- good files to protect
good=$work/good
mkdir -p "$good"
"$kivdemo" --out "$good" >/dev/null || { echo "cannot make the sample page file"; exit 1; }
"$sales" --database "$good/sales.db" --make-database 300 --out "$good/sales.kiv" --pdf "$good/sales.pdf" >/dev/null ||
  { echo "cannot run the sales report"; exit 1; }
"$sales" --database "$good/sales.db" --rtf "$good/sales.rtf" >/dev/null || { echo "cannot write the RTF"; exit 1; }
"$kiv" render "$good/sample.kiv" --out "$good" --pages 1-1 >/dev/null || { echo "cannot render"; exit 1; }
"$firstreport" --database "$good/sales.db" --out "$good/orders.kiv" --save-form "$good/orders.kfm" >/dev/null ||
  { echo "cannot write the form file"; exit 1; }
"$sales" --database "$work/big.db" --make-database 20000 --out "$work/big.kiv" >/dev/null ||
  { echo "cannot make the large database"; exit 1; }

# The cases: "NAME|TARGET" (a file of the good folder) and a function
# case_N DIR that writes TARGET into DIR.
cases=(
  "kivdemo page file|sample.kiv"
  "salesreport page file|sales.kiv"
  "salesreport RTF|sales.rtf"
  "kiv print PDF|sales.pdf"
  "kiv render PNG|sample-1.png"
  "kivform page file|orders.kiv"
  "form file writer|orders.kfm"
)
case_0() { "$kivdemo" --out "$1"; }
case_1() { "$sales" --database "$good/sales.db" --out "$1/sales.kiv"; }
case_2() { "$sales" --database "$good/sales.db" --rtf "$1/sales.rtf"; }
case_3() { "$kiv" print "$good/sales.kiv" --printer "KivReporter PDF" --output "$1/sales.pdf"; }
case_4() { "$kiv" render "$good/sample.kiv" --out "$1" --pages 1-1; }
case_5() { "$kivform" "$good/orders.kfm" --database "$good/sales.db" --out "$1/orders.kiv"; }
case_6() { "$firstreport" --database "$good/sales.db" --out "$work/scratch.kiv" --save-form "$1/orders.kfm"; }

# Runs a case into folder DIR that holds the good TARGET: the run must fail
# with exit 1, name the target and say Reason; the target must stay as it was
# and nothing else may appear in DIR.
expect_failure() { # LABEL DIR TARGET REASON CASE-FUNCTION
  local label=$1 dir=$2 target=$3 reason=$4 run=$5
  local before after rc
  before=$(ls -A "$dir" | sort)
  "$run" "$dir" >"$work/out" 2>"$work/err"; rc=$?
  after=$(ls -A "$dir" | sort)
  if [ "$rc" -ne 1 ]; then fail "$label" "exit $rc, expected 1 ($(head -c 300 "$work/err"))"; return; fi
  if ! cmp -s "$dir/$target" "$good/$target"; then fail "$label" "the earlier $target changed"; return; fi
  if [ "$before" != "$after" ]; then fail "$label" "files left behind: $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"; return; fi
  if [ "$(grep -c . "$work/err")" -ne 1 ]; then fail "$label" "expected one line on stderr, got: $(cat "$work/err")"; return; fi
  if ! grep -q "$target" "$work/err" || ! grep -qi "$reason" "$work/err"; then
    fail "$label" "message does not name $target and \"$reason\": $(cat "$work/err")"; return
  fi
  if [ -n "$(ls -A "$TMPDIR")" ]; then fail "$label" "left in TMPDIR: $(ls -A "$TMPDIR" | tr '\n' ' ')"; rm -rf "${TMPDIR:?}"/*; return; fi
  pass "$label"
}

# ---- full file system
full=$work/full
mkdir -p "$full"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=2m tmpfs "$full" 2>/dev/null; then
  mounts+=("$full")
  for i in "${!cases[@]}"; do
    IFS='|' read -r name target <<<"${cases[$i]}"
    rm -f "$full"/* "$full"/.[!.]* 2>/dev/null
    cp "$good/$target" "$full/$target"
    dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
    sync
    expect_failure "full disk: $name" "$full" "$target" "No space left on device" "case_$i"
  done
  umount "$full" && mounts=()
else
  skip "full disk" "mounting a tmpfs was refused (needs root)"
fi

# ---- read-only folder
ro=$work/ro
mkdir -p "$ro"
ro_ok=0
if [ "$(id -u)" -eq 0 ]; then
  if mount -t tmpfs -o size=8m tmpfs "$ro" 2>/dev/null; then mounts+=("$ro"); ro_ok=1; fi
else
  ro_ok=2
fi
if [ "$ro_ok" -eq 0 ]; then
  skip "read-only folder" "mounting a tmpfs was refused"
else
  for i in "${!cases[@]}"; do
    IFS='|' read -r name target <<<"${cases[$i]}"
    if [ "$ro_ok" -eq 1 ]; then mount -o remount,rw "$ro"; else chmod u+w "$ro"; fi
    rm -f "$ro"/* "$ro"/.[!.]* 2>/dev/null
    cp "$good/$target" "$ro/$target"
    if [ "$ro_ok" -eq 1 ]; then mount -o remount,ro "$ro"; else chmod a-w "$ro"; fi
    expect_failure "read-only folder: $name" "$ro" "$target" "read-only\|permission denied" "case_$i"
  done
  if [ "$ro_ok" -eq 1 ]; then umount "$ro"; mounts=(); else chmod u+w "$ro"; fi
fi

# ---- missing TMPDIR: a run that spills to disk
miss=$work/miss
mkdir -p "$miss"
cp "$good/sales.kiv" "$miss/sales.kiv"
TMPDIR=$work/no-such-folder "$sales" --database "$work/big.db" --out "$miss/sales.kiv" >"$work/out" 2>"$work/err"; rc=$?
if [ "$rc" -eq 0 ]; then
  fail "missing TMPDIR" "a run of 20000 orders did not need its temporary folder"
elif [ "$rc" -ne 1 ] || ! cmp -s "$miss/sales.kiv" "$good/sales.kiv" || [ "$(ls -A "$miss")" != "sales.kiv" ]; then
  fail "missing TMPDIR" "exit $rc, or the earlier file changed, or files left: $(ls -A "$miss" | tr '\n' ' ')"
elif ! grep -q "no-such-folder" "$work/err"; then
  fail "missing TMPDIR" "message does not name the folder: $(cat "$work/err")"
else
  pass "missing TMPDIR"
fi

# ---- kill -9 mid-run
kill9=$work/kill9
mkdir -p "$kill9"
cp "$good/sales.kiv" "$kill9/sales.kiv"
"$sales" --database "$work/big.db" --out "$kill9/sales.kiv" >/dev/null 2>&1 &
pid=$!
sleep 3
if kill -9 "$pid" 2>/dev/null; then
  wait "$pid" 2>/dev/null
  if ! cmp -s "$kill9/sales.kiv" "$good/sales.kiv"; then fail "kill -9 mid-run" "the earlier page file changed"
  elif [ "$(ls -A "$kill9")" != "sales.kiv" ]; then fail "kill -9 mid-run" "left beside it: $(ls -A "$kill9" | tr '\n' ' ')"
  elif [ -n "$(ls -A "$TMPDIR")" ]; then fail "kill -9 mid-run" "left in TMPDIR: $(ls -A "$TMPDIR" | tr '\n' ' ')"
  else pass "kill -9 mid-run"; fi
else
  wait "$pid"
  fail "kill -9 mid-run" "the run ended within 3 s; make the database larger"
fi
rm -rf "${TMPDIR:?}"/*

# ---- FIFO as target: written in place when read, refused when nobody reads
fifo=$work/fifo
mkdir -p "$fifo"
mkfifo "$fifo/sales.kiv"
cat "$fifo/sales.kiv" >"$work/from-fifo.kiv" &
reader=$!
if timeout 300 "$sales" --database "$good/sales.db" --out "$fifo/sales.kiv" >"$work/out" 2>"$work/err"; then
  wait "$reader"
  if [ -p "$fifo/sales.kiv" ] && cmp -s "$work/from-fifo.kiv" "$good/sales.kiv" && [ "$(ls -A "$fifo")" = "sales.kiv" ]; then
    pass "FIFO target with a reader"
  else fail "FIFO target with a reader" "the FIFO was replaced, the bytes differ or files were left: $(ls -A "$fifo" | tr '\n' ' ')"; fi
else
  kill "$reader" 2>/dev/null
  fail "FIFO target with a reader" "$(cat "$work/err")"
fi
timeout 300 "$sales" --database "$good/sales.db" --out "$fifo/sales.kiv" >"$work/out" 2>"$work/err"; rc=$?
if [ "$rc" -eq 1 ] && [ -p "$fifo/sales.kiv" ] && grep -q "sales.kiv" "$work/err" && [ "$(ls -A "$fifo")" = "sales.kiv" ]; then
  pass "FIFO target without a reader is refused"
else
  fail "FIFO target without a reader is refused" "exit $rc: $(cat "$work/err")"
fi

# ---- an output that is also an input
same=$work/same
mkdir -p "$same"
cp "$good/sales.db" "$good/sales.kiv" "$good/orders.kfm" "$same/"
same_case() { # LABEL FILE COMMAND...
  local label=$1 file=$2; shift 2
  cp "$same/$file" "$work/before"
  "$@" >"$work/out" 2>"$work/err"; local rc=$?
  if [ "$rc" -eq 2 ] && cmp -s "$same/$file" "$work/before" && grep -q "$file" "$work/err"; then pass "$label"
  else fail "$label" "exit $rc: $(cat "$work/err")"; fi
}
same_case "salesreport --out the database" sales.db "$sales" --database "$same/sales.db" --out "$same/sales.db"
same_case "salesreport --rtf the database" sales.db "$sales" --database "$same/sales.db" --rtf "$same/sales.db"
same_case "kiv print --output the page file" sales.kiv "$kiv" print "$same/sales.kiv" --printer "KivReporter PDF" --output "$same/sales.kiv"
same_case "kivform --out the form" orders.kfm "$kivform" "$same/orders.kfm" --database "$same/sales.db" --out "$same/orders.kfm"
same_case "kivform --out the database" sales.db "$kivform" "$same/orders.kfm" --database "$same/sales.db" --out "$same/sales.db"

echo "fault: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
