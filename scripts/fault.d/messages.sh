# Sourced by scripts/fault-test.sh: messages at the edges. Mistyped
# connection URLs show no piece of their password; damaged page files are
# named with their page; a good run without a session's runtime folder
# writes nothing on stderr and a failure one line.

msgs=$work/messages
mkdir -p "$msgs"
secret='S3cr3t-w0rd'
for shape in "postgresql:/kiv:$secret@127.0.0.1:1/kivsales" "postgresql:kiv:$secret@127.0.0.1:1/kivsales" \
  "postgresql:///kiv:$secret@127.0.0.1:1/kivsales" " postgresql://kiv:$secret@127.0.0.1:1/kivsales" \
  "postgresql://kiv:$secret"; do
  for run in salesreport kivform kivform-set; do
    label="$run --database '${shape/$secret/PW}': refused, no piece of the password shown"
    case $run in
      salesreport) "$sales" --database "$shape" --out "$msgs/x.kiv" >"$work/out" 2>"$work/err"; rc=$? ;;
      kivform) "$kivform" "$root/examples/salesreport/sales.kfm" --database "$shape" --out "$msgs/x.kiv" >"$work/out" 2>"$work/err"; rc=$? ;;
      *) "$kivform" "$root/examples/salesreport/sales.kfm" --database "Orders=$shape" --out "$msgs/x.kiv" >"$work/out" 2>"$work/err"; rc=$? ;;
    esac
    if [ "$rc" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && ! grep -qE 'S3cr|3cr3|cr3t|r3t-|3t-w|t-w0|-w0r|w0rd' "$work/err" "$work/out" &&
      [ -z "$(ls -A "$msgs")" ]; then pass "$label"
    else fail "$label" "exit $rc: $(cat "$work/err")"; fi
  done
done

# a page file that is none, of a later version, or a folder: named
cp "$good/sample.kiv" "$msgs/later.kiv"
printf '\x00\x00\x10\x41' | dd of="$msgs/later.kiv" bs=1 seek=7 conv=notrunc 2>/dev/null
echo "no page file" >"$msgs/notes.kiv"
mkdir -p "$msgs/folder.kiv"
for c in "notes.kiv|ERROR: not an KIV file" "later.kiv|This KIV File Version is not supported" "folder.kiv|it is a folder"; do
  file=${c%%|*} says=${c#*|}
  "$kiv" render "$msgs/$file" --out "$msgs/r" >/dev/null 2>"$work/err"; rc=$?
  if [ "$rc" -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "$msgs/$file" "$work/err" && grep -qF "$says" "$work/err"; then
    pass "kiv render $file: the file named ($says)"
  else fail "kiv render $file: the file named ($says)" "exit $rc: $(cat "$work/err")"; fi
done
rm -rf "$msgs"/*

# without XDG_RUNTIME_DIR (a root shell, a service): a good run is quiet, a
# failure one line
quiet() { # LABEL EXPECTED-EXIT COMMAND...
  local label=$1 want=$2; shift 2
  env -u XDG_RUNTIME_DIR "$@" >/dev/null 2>"$work/err"; local rc=$?
  local lines; lines=$(wc -l <"$work/err")
  if [ "$want" -eq 0 ] && [ "$rc" -eq 0 ] && [ "$lines" -eq 0 ]; then pass "no runtime folder: $label quiet"
  elif [ "$want" -ne 0 ] && [ "$rc" -eq "$want" ] && [ "$lines" -eq 1 ]; then pass "no runtime folder: $label one line"
  else fail "no runtime folder: $label" "exit $rc: $(cat "$work/err")"; fi
}
quiet "kivdemo" 0 "$kivdemo" --out "$msgs"
quiet "kiv render" 0 "$kiv" render "$msgs/sample.kiv" --out "$msgs/png"
quiet "kiv render of a missing file" 1 "$kiv" render "$msgs/missing.kiv" --out "$msgs/png"
quiet "salesreport" 0 "$sales" --database "$good/sales.db" --out "$msgs/sales.kiv"
quiet "salesreport without its database" 1 "$sales" --database "$msgs/missing.db" --out "$msgs/sales.kiv"
quiet "kivform" 0 "$kivform" "$good/orders.kfm" --database "$good/sales.db" --out "$msgs/orders.kiv"
quiet "firstform" 0 "$firstform" --form "$good/orders.kfm" --database "$good/sales.db" --out "$msgs/ff.kiv"
quiet "firstreport" 0 "$firstreport" --database "$good/sales.db" --out "$msgs/fr.kiv"
quiet "kivview" 0 "$build/apps/kivview" -platform offscreen "$msgs/sample.kiv"
rm -rf "$msgs"
