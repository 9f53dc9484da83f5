# Sourced by scripts/fault-test.sh, with its functions (pass, fail, skip)
# and variables ($work, $good, $kiv, $root). Page files and pictures that
# state sizes their bytes cannot hold (tests/fuzz/seeds/kiv: run-length
# bitmaps, a PNG, a metafile's object table) take no more memory than a
# good page: kiv render of each peaks within a few MB of kiv render of a
# page of the sample. The peak is the resident one (getrusage): the test
# build's address sanitizer reserves terabytes of address space, so a limit
# on virtual memory (ulimit -v) cannot tell anything there.
bounded=$work/bounded
mkdir -p "$bounded"
peak_run() { # COMMAND...: its exit status in $rc, its peak resident KB in $used
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>"$work/err"; rc=$?
  used=$(tail -1 "$work/peak")
}
if [ ! -x /usr/bin/time ]; then
  skip "damaged page files render in bounded memory" "/usr/bin/time missing (package time)"
else
  peak_run "$kiv" render "$good/sample.kiv" --out "$bounded/base" --pages 1-1
  base=$used
  margin=$((24 * 1024))
  for seed in "$root"/tests/fuzz/seeds/kiv/*.kiv; do
    name=$(basename "$seed")
    label="kiv render of $name ($(stat -c %s "$seed") bytes) within $((margin / 1024)) MB of a good page"
    rm -rf "$bounded/out"
    peak_run "$kiv" render "$seed" --out "$bounded/out"
    if [ "$rc" -gt 1 ]; then fail "$label" "exit $rc: $(head -c 300 "$work/err")"
    elif [ "$used" -gt $((base + margin)) ]; then fail "$label" "peak $((used / 1024)) MB, a good page $((base / 1024)) MB"
    else pass "$label"; fi
  done
fi
