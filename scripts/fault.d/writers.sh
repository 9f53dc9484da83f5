# Sourced by scripts/fault-test.sh, with its functions (pass, fail, skip)
# and variables ($work, $good, $sales, the writers). Writers racing on one
# target, writers killed through a dangling link, new files in a folder with
# a default ACL.

# ---- writers racing on one target: each round leaves the target alone and
# whole (one run's bytes), every writer ends well and says "Wrote TARGET".
# KIV_RACE_ROUNDS rounds of each (default 4: a few minutes on two busy
# processors; 50 for a thorough run)
race=$work/race
mkdir -p "$race/out"
race_reference=$race/reference.kiv
"$sales" --database "$good/sales.db" --out "$race_reference" >/dev/null
race_rounds() { # WRITERS ROUNDS CPUS: prints the first problem, nothing when none
  local n=$1 rounds=$2 cpus=$3 dir=$race/t round i rc
  local pids=()
  for ((round = 1; round <= rounds; round++)); do
    rm -rf "$dir"; mkdir -p "$dir"
    echo old >"$dir/t.kiv"
    pids=()
    for ((i = 0; i < n; i++)); do
      taskset -c "$cpus" "$sales" --database "$good/sales.db" --out "$dir/t.kiv" >"$race/out/$i" 2>&1 &
      pids+=($!)
    done
    for i in "${!pids[@]}"; do
      wait "${pids[$i]}"; rc=$?
      [ "$rc" -eq 0 ] || { echo "round $round: writer $i exit $rc: $(head -c 300 "$race/out/$i")"; return; }
    done
    if [ "$(ls -A "$dir")" != t.kiv ]; then echo "round $round left: $(ls -A "$dir" | tr '\n' '|')"; return; fi
    if ! cmp -s "$dir/t.kiv" "$race_reference"; then echo "round $round: the target is not one run's whole file"; return; fi
    for ((i = 0; i < n; i++)); do
      if [ "$(cat "$race/out/$i")" != "Wrote $dir/t.kiv" ]; then
        echo "round $round: writer $i said: $(head -c 300 "$race/out/$i")"; return
      fi
    done
  done
}
if ! cmp -s "$race_reference" "$good/sales.kiv"; then
  skip "writers racing on one target" "two runs of the sales report differ, so a whole file cannot be told"
else
  rounds=${KIV_RACE_ROUNDS:-4}
  cpus_allowed=$(taskset -pc $$ | sed 's/.*: //')
  one_cpu=$(echo "$cpus_allowed" | tr ',' '\n' | tail -1 | sed 's/.*-//')
  for where in "one processor|$one_cpu" "several processors|$cpus_allowed"; do
    for n in 8 16; do
      label="$n writers racing on one target, $rounds rounds, ${where%%|*}"
      if [ "${where%%|*}" = "several processors" ] && [ "$cpus_allowed" = "$one_cpu" ]; then
        skip "$label" "only one processor"; continue
      fi
      problem=$(race_rounds "$n" "$rounds" "${where#*|}")
      if [ -z "$problem" ]; then pass "$label"; else fail "$label" "$problem"; fi
    done
  done
fi

# ---- writers killed through a dangling link: the file the link names is
# missing or the whole new one, never empty or cut short; nothing else is
# left. Page files and RTF (written through the run) by turns, killed at
# moments spread over a whole run.
dangling=$work/dangling
mkdir -p "$dangling/reference"
kinds=()
for what in --rtf --out; do
  started=$(date +%s%N)
  "$sales" --database "$good/sales.db" "$what" "$dangling/reference/$what" >/dev/null
  kinds+=("$what|$(($(date +%s%N) - started))")
done
kills=0 missing=0 whole=0 problem=""
for ((k = 0; k < 100; k++)); do
  IFS='|' read -r what run_ns <<<"${kinds[$((k % 2))]}"
  rm -f "$dangling"/*.file
  ln -s "$dangling/real.file" "$dangling/link.file"
  "$sales" --database "$good/sales.db" "$what" "$dangling/link.file" >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v ns="$run_ns" -v k="$((k / 2))" 'BEGIN { printf "%.3f", ns * 1.1 * k / 50 / 1e9 }')"
  kill -9 "$pid" 2>/dev/null && kills=$((kills + 1))
  wait "$pid" 2>/dev/null
  if [ ! -L "$dangling/link.file" ]; then problem="the link was replaced ($what, kill $k)"; break; fi
  if [ ! -e "$dangling/real.file" ]; then missing=$((missing + 1))
  elif cmp -s "$dangling/real.file" "$dangling/reference/$what"; then whole=$((whole + 1))
  else problem="$what, kill $k: a file of $(stat -c %s "$dangling/real.file") bytes behind the link"; break; fi
  left=$(ls -A "$dangling" | grep -vx 'link.file\|real.file\|reference')
  if [ -n "$left" ]; then problem="$what, kill $k left: $(echo "$left" | tr '\n' ' ')"; break; fi
done
label="100 writers killed through a dangling link: no file or the whole new one"
if [ -n "$problem" ]; then fail "$label" "$problem"
elif [ "$kills" -lt 50 ]; then fail "$label" "only $kills runs were still running when killed"
else pass "$label ($kills killed while running: $missing left no file, $whole the whole new one)"; fi

# ---- a new file in a folder with a default ACL gets what the shell's '>'
# gives there (the system applies the folder's ACL instead of the creation
# mask); the eight writers
acl_dir=$work/acl
if ! command -v setfacl >/dev/null; then
  skip "new files in a folder with a default ACL" "setfacl missing (package acl)"
else
  for w in "${writers[@]}"; do
    IFS='|' read -r name target run <<<"$w"
    rm -rf "$acl_dir"; mkdir -p "$acl_dir"
    if ! setfacl -d -m u:daemon:rw- "$acl_dir" 2>/dev/null; then
      skip "new files in a folder with a default ACL" "the file system takes no ACL"; break
    fi
    : >"$acl_dir/by-the-shell"
    "$run" "$acl_dir" >/dev/null 2>"$work/err"; rc=$?
    shell=$(stat -c %a "$acl_dir/by-the-shell"; getfacl -cp "$acl_dir/by-the-shell" 2>/dev/null)
    written=$(stat -c %a "$acl_dir/$target"; getfacl -cp "$acl_dir/$target" 2>/dev/null)
    if [ "$rc" -eq 0 ] && [ "$shell" = "$written" ]; then pass "new file in a folder with a default ACL: $name"
    else fail "new file in a folder with a default ACL: $name" "exit $rc, shell: $(echo $shell), written: $(echo $written) $(cat "$work/err")"; fi
  done
fi
