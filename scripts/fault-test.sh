#!/usr/bin/env bash
# Fault injection: runs the programs (and through them the library's page
# file, PDF, RTF, PNG and form-file writers) against a full tmpfs, a
# read-only folder, a missing TMPDIR, kill -9 mid-run, a FIFO as target, an
# output that is also an input, symbolic links, devices (as root and as an
# unprivileged user) and /dev/stdout into a pipe. In each case the earlier
# good files must survive byte for byte, no staging file may be left, and
# the message must name what failed. Replaced files must keep their owner,
# mode, ACL, attributes and other names; link loops and links the kernel
# protects are refused; /dev/stdout appends where the shell appends; folders
# are synced after a rename. Cases that need a mount or a user the
# system refuses are reported as skipped, never as passed. Further cases
# (truncated page files) come from scripts/fault.d/*.sh, sourced at the end
# with the functions and variables here.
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
firstform=$build/examples/firstform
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

# ---- full TMPDIR: a run that spills to disk names the file and the reason
tfull=$work/tmpfull
mkdir -p "$tfull"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1m tmpfs "$tfull" 2>/dev/null; then
  mounts+=("$tfull")
  dd if=/dev/zero of="$tfull/filler" bs=4k 2>/dev/null
  cp "$good/sales.kiv" "$miss/sales.kiv"
  TMPDIR=$tfull "$sales" --database "$work/big.db" --out "$miss/sales.kiv" >"$work/out" 2>"$work/err"; rc=$?
  if [ "$rc" -eq 1 ] && cmp -s "$miss/sales.kiv" "$good/sales.kiv" && grep -q "$tfull/.*No space left on device" "$work/err" &&
    [ "$(ls -A "$miss")" = "sales.kiv" ]; then pass "full TMPDIR"
  else fail "full TMPDIR" "exit $rc: $(cat "$work/err")"; fi
  umount "$tfull" && mounts=()
else
  skip "full TMPDIR" "mounting a tmpfs was refused (needs root)"
fi

# ---- kill -9 mid-run: runs of a page file and a PDF killed at several
# moments leave both earlier files as they were and no staging file; a
# staging file left by a killed writer goes at the next run
kill9=$work/kill9
mkdir -p "$kill9"
"$sales" --database "$work/huge.db" --make-database 100000 --out "$work/huge.kiv" >/dev/null ||
  { echo "cannot make the huge database"; exit 1; }
cp "$good/sales.kiv" "$good/sales.pdf" "$kill9/"
killed=0 kill_fail=""
for delay in 0.5 1 2 3 4; do
  "$sales" --database "$work/huge.db" --out "$kill9/sales.kiv" --pdf "$kill9/sales.pdf" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  if ! kill -9 "$pid" 2>/dev/null; then
    # the run ended first: its files stand, and the earlier ones come back
    wait "$pid" 2>/dev/null
    cp "$good/sales.kiv" "$good/sales.pdf" "$kill9/"
    continue
  fi
  killed=$((killed + 1))
  wait "$pid" 2>/dev/null
  if ! cmp -s "$kill9/sales.kiv" "$good/sales.kiv" || ! cmp -s "$kill9/sales.pdf" "$good/sales.pdf"; then
    kill_fail="the earlier files changed (killed after $delay s)"; break
  fi
  if [ "$(ls -A "$kill9" | sort | tr '\n' ' ')" != "sales.kiv sales.pdf " ]; then
    kill_fail="left beside them after $delay s: $(ls -A "$kill9" | tr '\n' ' ')"; break
  fi
  if [ -n "$(ls -A "$TMPDIR")" ]; then kill_fail="left in TMPDIR: $(ls -A "$TMPDIR" | tr '\n' ' ')"; break; fi
done
if [ -n "$kill_fail" ]; then fail "kill -9 mid-run" "$kill_fail"
elif [ "$killed" -lt 3 ]; then fail "kill -9 mid-run" "only $killed of 5 runs were still running when killed"
else pass "kill -9 mid-run ($killed kills)"; fi
# a staging file of a writer that is gone (a process id that has ended)
true & gone=$!; wait "$gone"
touch "$kill9/.sales.kiv.$gone-abc123.kivpart"
if "$sales" --database "$good/sales.db" --out "$kill9/other.kiv" >/dev/null 2>"$work/err" &&
  [ "$(ls -A "$kill9" | sort | tr '\n' ' ')" = "other.kiv sales.kiv sales.pdf " ]; then
  pass "a killed writer's staging file goes at the next run"
else
  fail "a killed writer's staging file goes at the next run" "left: $(ls -A "$kill9" | tr '\n' ' ') $(cat "$work/err")"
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

# ---- symbolic links: every writer replaces the file behind the link and
# leaves the link a link
links=$work/links
mkdir -p "$links/demo" "$links/render"
link_case() { # LABEL LINK COMMAND... (the command writes through LINK)
  local label=$1 link=$2; shift 2
  local real=$links/real
  rm -f "$real" "$link"; echo old >"$real"; ln -s "$real" "$link"
  if "$@" >/dev/null 2>"$work/err" && [ -L "$link" ] && [ "$(stat -c %s "$real")" -gt 100 ] &&
    [ -z "$(ls -A "$(dirname "$link")" | grep '\.kivpart$')" ]; then pass "link: $label"
  else fail "link: $label" "the link was replaced or the file behind it not written: $(cat "$work/err")"; fi
}
link_case "kivdemo page file" "$links/demo/sample.kiv" "$kivdemo" --out "$links/demo"
link_case "salesreport page file" "$links/l.kiv" "$sales" --database "$good/sales.db" --out "$links/l.kiv"
link_case "salesreport RTF" "$links/l.rtf" "$sales" --database "$good/sales.db" --rtf "$links/l.rtf"
link_case "salesreport PDF" "$links/l.pdf" "$sales" --database "$good/sales.db" --out "$links/o.kiv" --pdf "$links/l.pdf"
link_case "kiv render PNG" "$links/render/sample-1.png" "$kiv" render "$good/sample.kiv" --out "$links/render" --pages 1-1
link_case "kivform page file" "$links/f.kiv" "$kivform" "$good/orders.kfm" --database "$good/sales.db" --out "$links/f.kiv"
link_case "firstreport form file" "$links/f.kfm" "$firstreport" --database "$good/sales.db" --out "$links/o2.kiv" --save-form "$links/f.kfm"
link_case "firstform page file" "$links/ff.kiv" "$firstform" --database "$good/sales.db" --out "$links/ff.kiv"
# a dangling link: the file it names is made
rm -f "$links/real" "$links/d.kiv"; ln -s "$links/real" "$links/d.kiv"
if "$sales" --database "$good/sales.db" --out "$links/d.kiv" >/dev/null 2>"$work/err" && [ -L "$links/d.kiv" ] && [ -s "$links/real" ]; then
  pass "link: a dangling link"
else fail "link: a dangling link" "$(cat "$work/err")"; fi

# ---- devices and pipes: written in place, nothing staged beside them
dev_case() { # LABEL COMMAND... (run as the current user)
  local label=$1; shift
  local before; before=$(ls -A /dev | sort)
  if "$@" >/dev/null 2>"$work/err" && [ "$(ls -A /dev | sort)" = "$before" ] && [ -c /dev/null ]; then pass "$label"
  else fail "$label" "$(cat "$work/err") $(comm -13 <(echo "$before") <(ls -A /dev | sort) | tr '\n' ' ')"; fi
}
# as root the cases run twice: as root and as the user kivfault
runs=("as $(id -un)|")
if [ "$(id -u)" -eq 0 ]; then
  id kivfault >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin kivfault 2>/dev/null
  if id kivfault >/dev/null 2>&1; then
    chmod 755 "$work" "$good"; chmod 644 "$good"/*
    mkdir -p "$work/user-runtime" "$work/user-tmp"; chown kivfault "$work/user-runtime" "$work/user-tmp"
    chmod 700 "$work/user-runtime"
    runs+=("as kivfault|kivfault")
  else
    skip "devices as a normal user" "no user kivfault could be made"
  fi
fi
mkdir -p "$work/user-tmp"
for entry in "${runs[@]}"; do
  tag=${entry%%|*} who=${entry#*|} run=()
  [ -n "$who" ] && run=(runuser -u "$who" -- env XDG_RUNTIME_DIR="$work/user-runtime" TMPDIR="$work/user-tmp")
  dev_case "/dev/null page file $tag" "${run[@]}" "$sales" --database "$good/sales.db" --out /dev/null
  dev_case "/dev/null RTF $tag" "${run[@]}" "$sales" --database "$good/sales.db" --rtf /dev/null
  dev_case "/dev/null PDF $tag" "${run[@]}" "$kiv" print "$good/sales.kiv" --printer "KivReporter PDF" --output /dev/null
  for what in "--out" "--rtf"; do
    rm -f "$work/user-tmp/bytes"
    # the pipe is the user's own, as in the user's shell
    # shellcheck disable=SC2016
    "${run[@]}" bash -c '"$1" --database "$2" "$3" /dev/stdout | wc -c >"$4"; exit "${PIPESTATUS[0]}"' \
      run "$sales" "$good/sales.db" "$what" "$work/user-tmp/bytes" 2>"$work/err"
    rc=$? bytes=$(cat "$work/user-tmp/bytes" 2>/dev/null || echo 0)
    if [ "$rc" -eq 0 ] && [ "$bytes" -gt 1000 ] && [ -L /dev/stdout ]; then pass "/dev/stdout into a pipe ($what) $tag"
    else fail "/dev/stdout into a pipe ($what) $tag" "exit $rc, $bytes bytes: $(cat "$work/err")"; fi
  done
done

# ---- several outputs: all or none
multi=$work/multi
mkdir -p "$multi"
cp "$good/sales.kiv" "$multi/"
"$firstreport" --database "$good/sales.db" --out "$multi/sales.kiv" --pdf "$multi/no-such-folder/x.pdf" >/dev/null 2>"$work/err"; rc=$?
if [ "$rc" -eq 1 ] && cmp -s "$multi/sales.kiv" "$good/sales.kiv" && [ "$(ls -A "$multi")" = "sales.kiv" ]; then
  pass "page file and PDF: none when the PDF fails"
else fail "page file and PDF: none when the PDF fails" "exit $rc: $(cat "$work/err")"; fi
"$kiv" render "$good/sample.kiv" --out "$multi/sizes" >/dev/null || fail "render" "cannot render the sample"
mkdir -p "$multi/png" "$multi/png-good"
for page in 1 2 3; do echo "earlier picture $page" >"$multi/png-good/sample-$page.png"; done
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=4m tmpfs "$multi/png" 2>/dev/null; then
  mounts+=("$multi/png")
  cp "$multi/png-good"/* "$multi/png/"
  # room for page 1's picture only: page 2 fails after page 1 was made
  room=$(( $(stat -c %s "$multi/sizes/sample-1.png") + 8192 ))
  avail=$(df --output=avail -B1 "$multi/png" | tail -1)
  [ "$avail" -gt "$room" ] && dd if=/dev/zero of="$multi/png/filler" bs=$((avail - room)) count=1 2>/dev/null
  "$kiv" render "$good/sample.kiv" --out "$multi/png" >/dev/null 2>"$work/err"; rc=$?
  rm -f "$multi/png/filler"
  if [ "$rc" -eq 1 ] && diff -r "$multi/png" "$multi/png-good" >/dev/null; then pass "render on a nearly full disk: no picture replaced"
  else fail "render on a nearly full disk: no picture replaced" "exit $rc: $(cat "$work/err") $(diff -rq "$multi/png" "$multi/png-good")"; fi
  umount "$multi/png"; mounts=()
else
  skip "render on a nearly full disk" "mounting a tmpfs was refused (needs root)"
fi

# ---- connection URLs: a password in a URL, well formed or not, is never
# shown and the URL is refused as a bad argument (exit 2); options go to the driver, so a URL asking for SSL of the test
# server (which has none) fails the run instead of connecting in clear
urls=$work/urls
mkdir -p "$urls"
secret='S3cr3t-w0rd'
url_cases=(
  "a blank in the password|postgresql://kiv:$secret B@127.0.0.1:1/kivsales"
  "a well-formed URL|postgresql://kiv:$secret@127.0.0.1:1/kivsales"
  "an '@' in the password|postgresql://kiv:$secret@x@127.0.0.1:1/kivsales"
  "an unknown scheme|pgsql://kiv:$secret@127.0.0.1:1/kivsales"
)
for c in "${url_cases[@]}"; do
  url=${c#*|}
  for run in salesreport kivform; do
    label="$run --database URL with a password (${c%%|*}): the password never shown"
    if [ "$run" = salesreport ]; then
      "$sales" --database "$url" --out "$urls/x.kiv" >/dev/null 2>"$work/err"; rc=$?
    else
      "$kivform" "$root/examples/salesreport/sales.kfm" --database "Orders=$url" --out "$urls/x.kiv" >/dev/null 2>"$work/err"; rc=$?
    fi
    if [ "$rc" -eq 2 ] && ! grep -q "$secret" "$work/err" && grep -q '\*\*\*@' "$work/err" && [ ! -e "$urls/x.kiv" ]; then pass "$label"
    else fail "$label" "exit $rc: $(cat "$work/err")"; fi
  done
done
if [ -n "${KIV_PG_URL:-}" ]; then
  "$sales" --database "$KIV_PG_URL?sslmode=require" --out "$urls/x.kiv" >/dev/null 2>"$work/err"; rc=$?
  if [ "$rc" -eq 1 ] && grep -q "SSL" "$work/err" && grep -q "sslmode=require" "$work/err" && [ ! -e "$urls/x.kiv" ]; then
    pass "sslmode=require against a server without SSL: refused"
  else fail "sslmode=require against a server without SSL: refused" "exit $rc: $(cat "$work/err")"; fi
  "$sales" --database "$KIV_PG_URL?sslmod=require" --out "$urls/x.kiv" >/dev/null 2>"$work/err"; rc=$?
  if [ "$rc" -eq 2 ] && grep -q '"sslmod"' "$work/err" && [ ! -e "$urls/x.kiv" ]; then pass "an option the driver does not take: refused by name"
  else fail "an option the driver does not take: refused by name" "exit $rc: $(cat "$work/err")"; fi
else
  skip "sslmode=require against the test server" "no KIV_PG_URL (scripts/pg-start.sh starts the server)"
fi

# ---- replaced files keep what they had; links are followed by the
# kernel; the process's descriptors are written through. The eight writers:
# "NAME|TARGET|FUNCTION" (the function writes TARGET into the folder given).
case_firstform() { "$firstform" --database "$good/sales.db" --out "$1/ff.kiv"; }
writers=()
for i in "${!cases[@]}"; do writers+=("${cases[$i]}|case_$i"); done
writers+=("firstform page file|ff.kiv|case_firstform")
no_stage() { [ -z "$(ls -A "$1" | grep '\.kivpart$')" ]; }
# owner, group, mode, ACL and extended attributes of a file
attributes() {
  stat -c '%U:%G %a' "$1"
  getfacl -cp "$1" 2>/dev/null
  getfattr -d -m '^user\.' --absolute-names "$1" 2>/dev/null | grep -v '^#'
}
keep=$work/keep
if [ "$(id -u)" -ne 0 ]; then
  skip "replaced files keep owner, mode, ACL and attributes" "needs root"
elif ! command -v setfacl >/dev/null || ! command -v setfattr >/dev/null; then
  skip "replaced files keep owner, mode, ACL and attributes" "setfacl or setfattr missing (packages acl, attr)"
else
  for w in "${writers[@]}"; do
    IFS='|' read -r name target run <<<"$w"
    # a file of an unprivileged user, with an ACL and an attribute
    rm -rf "$keep"; mkdir -p "$keep"
    echo old >"$keep/$target"
    chown nobody:nogroup "$keep/$target"; chmod 640 "$keep/$target"
    setfacl -m u:daemon:rw- "$keep/$target"; setfattr -n user.kiv.note -v kept "$keep/$target"
    before=$(attributes "$keep/$target")
    "$run" "$keep" >/dev/null 2>"$work/err"; rc=$?
    after=$(attributes "$keep/$target")
    if [ "$rc" -ne 0 ] || [ "$(stat -c %s "$keep/$target")" -lt 100 ]; then fail "kept: $name" "not written, exit $rc: $(cat "$work/err")"
    elif [ "$before" != "$after" ]; then fail "kept: $name" "was: $(echo $before), now: $(echo $after)"
    elif ! no_stage "$keep"; then fail "kept: $name" "left: $(ls -A "$keep" | tr '\n' ' ')"
    else pass "kept: owner, mode, ACL, attribute: $name"; fi
    # a file with two names
    rm -rf "$keep"; mkdir -p "$keep"
    echo old >"$keep/$target"; ln "$keep/$target" "$keep/other-name"
    "$run" "$keep" >/dev/null 2>"$work/err"; rc=$?
    if [ "$rc" -eq 0 ] && [ "$keep/$target" -ef "$keep/other-name" ] && [ "$(stat -c %h "$keep/$target")" -eq 2 ] &&
      [ "$(stat -c %s "$keep/other-name")" -gt 100 ] && no_stage "$keep"; then pass "hard link: both names written: $name"
    else fail "hard link: both names written: $name" "exit $rc, $(stat -c '%h links, %s bytes' "$keep/other-name"): $(cat "$work/err")"; fi
  done
fi

# a link in a sticky, world-writable folder owned by another user: a root
# run is refused as the kernel refuses it, the file behind it stays
protected=$(cat /proc/sys/fs/protected_symlinks 2>/dev/null || echo "")
if [ "$(id -u)" -ne 0 ]; then
  skip "links in a sticky folder" "needs root"
elif [ "$protected" != 1 ] && ! sysctl -qw fs.protected_symlinks=1 2>/dev/null; then
  skip "links in a sticky folder" "fs.protected_symlinks is $protected and cannot be set"
else
  sticky=$work/sticky victim=$work/victim
  for w in "${writers[@]}"; do
    IFS='|' read -r name target run <<<"$w"
    rm -rf "$sticky"; mkdir -p "$sticky"; chmod 1777 "$sticky"
    echo victim >"$victim"
    ln -s "$victim" "$sticky/$target"; chown -h nobody "$sticky/$target"
    "$run" "$sticky" >/dev/null 2>"$work/err"; rc=$?
    if [ "$rc" -eq 1 ] && grep -qx victim "$victim" && [ "$(readlink "$sticky/$target")" = "$victim" ] &&
      [ "$(ls -A "$sticky")" = "$target" ] && grep -q "$target\": it is a link of another user (nobody)" "$work/err"; then
      pass "link of another user in a sticky folder refused: $name"
    else fail "link of another user in a sticky folder refused: $name" "exit $rc, $(ls -A "$sticky" | tr '\n' ' '): $(cat "$work/err")"; fi
  done
  [ "$protected" = 1 ] || sysctl -qw fs.protected_symlinks="$protected" 2>/dev/null
fi

# symbolic link loops: refused with the system's reason, the links stay
loops=$work/loops
for w in "${writers[@]}"; do
  IFS='|' read -r name target run <<<"$w"
  rm -rf "$loops"; mkdir -p "$loops"
  ln -s "$target" "$loops/$target"
  "$run" "$loops" >/dev/null 2>"$work/err"; rc=$?
  if [ "$rc" -eq 1 ] && [ "$(readlink "$loops/$target")" = "$target" ] && [ "$(ls -A "$loops")" = "$target" ] &&
    grep -q "Too many levels of symbolic links" "$work/err"; then pass "link loop refused: $name"
  else fail "link loop refused: $name" "exit $rc, $(ls -A "$loops" | tr '\n' ' '): $(cat "$work/err")"; fi
done
rm -rf "$loops"; mkdir -p "$loops"; ln -s pictures "$loops/pictures"
"$kiv" render "$good/sample.kiv" --out "$loops/pictures" >/dev/null 2>"$work/err"; rc=$?
if [ "$rc" -eq 1 ] && [ -L "$loops/pictures" ] && grep -q "Too many levels of symbolic links" "$work/err"; then
  pass "kiv render into a folder that is a link loop"
else fail "kiv render into a folder that is a link loop" "exit $rc: $(cat "$work/err")"; fi

# /dev/stdout on a regular file: written through the descriptor, so that >>
# appends and a file deleted meanwhile gets no new name
app=$work/append
mkdir -p "$app"
for what in "--out" "--rtf"; do
  rm -f "$app"/*
  "$sales" --database "$good/sales.db" "$what" "$app/reference" >/dev/null
  echo head >"$app/c"
  "$sales" --database "$good/sales.db" "$what" /dev/stdout >>"$app/c" 2>"$work/err"; rc=$?
  if [ "$rc" -eq 0 ] && { echo head; cat "$app/reference"; } | cmp -s - "$app/c"; then
    pass "$what /dev/stdout appended with >>"
  else fail "$what /dev/stdout appended with >>" "exit $rc, $(stat -c %s "$app/c") bytes: $(cat "$work/err")"; fi
  rm -f "$app/c"
  # shellcheck disable=SC2016
  bash -c 'rm -f "$1"; exec "$2" --database "$3" "$4" /dev/stdout' run "$app/c" "$sales" "$good/sales.db" "$what" \
    >"$app/c" 2>"$work/err"; rc=$?
  if [ "$rc" -eq 0 ] && [ "$(ls -A "$app")" = reference ]; then pass "$what /dev/stdout on a deleted file"
  else fail "$what /dev/stdout on a deleted file" "exit $rc, $(ls -A "$app" | tr '\n' ' '): $(cat "$work/err")"; fi
done

# the folder of every file put in place is synced after the rename
sync_dir=$work/sync
mkdir -p "$sync_dir/a" "$sync_dir/b"
if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
  skip "folders synced after the rename" "strace missing or refused"
else
  synced() { # TRACE FILE: an fsync of FILE's folder follows its last rename or link
    # (by its path, or by its name beside a descriptor of its folder)
    awk -v t="\"$2\"" -v n="\"$(basename "$2")\"" -v d="<$(dirname "$2")>" \
      '/rename|link/ && (index($0, t) || (index($0, n) && index($0, d))) { r = NR }
       index($0, d ")") && /fsync/ { f = NR } END { exit !(r && f > r) }' "$1"
  }
  for round in new replaced; do
    ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -e trace=fsync,rename,renameat,renameat2,linkat -o "$work/trace" \
      "$sales" --database "$good/sales.db" --out "$sync_dir/a/s.kiv" --pdf "$sync_dir/b/s.pdf" >/dev/null 2>"$work/err"
    ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -e trace=fsync,rename,renameat,renameat2,linkat -o "$work/trace2" \
      "$kiv" print "$good/sales.kiv" --printer "KivReporter PDF" --output "$sync_dir/b/p.pdf" >/dev/null 2>>"$work/err"
    if synced "$work/trace" "$sync_dir/a/s.kiv" && synced "$work/trace" "$sync_dir/b/s.pdf" &&
      synced "$work/trace2" "$sync_dir/b/p.pdf"; then pass "folders synced after the rename ($round files)"
    else fail "folders synced after the rename ($round files)" "$(cat "$work/err") $(grep -c fsync "$work/trace") fsync calls"; fi
  done
fi

# the folder of a file that cannot be replaced is named as the cause
rof=$work/rofolder
mkdir -p "$rof"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=4m tmpfs "$rof" 2>/dev/null; then
  cp "$good/sample-1.png" "$rof/sample-1.png"
  mount -o remount,ro "$rof"
  "$kiv" render "$good/sample.kiv" --out "$rof" --pages 1-1 >/dev/null 2>"$work/err"; rc=$?
  if [ "$rc" -eq 1 ] && grep -q "folder \"$rof\"" "$work/err"; then pass "a file in a read-only folder: the folder named"
  else fail "a file in a read-only folder: the folder named" "exit $rc: $(cat "$work/err")"; fi
  umount "$rof"
else
  skip "a file in a read-only folder: the folder named" "mounting a tmpfs was refused (needs root)"
fi

# ---- more cases (scripts/fault.d/*.sh), with pass, fail, skip and the
# programs' variables
for extra in "$root"/scripts/fault.d/*.sh; do
  [ -f "$extra" ] && . "$extra"
done

echo "fault: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
