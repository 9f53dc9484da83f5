# Sourced by the scripts that run the tests (test.sh, load-test.sh) with
# $root and $build set: starts what the tests need (a CUPS queue, a
# PostgreSQL server, the X server with its window manager) and exports the
# tests' environment.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
"$root/scripts/cups-start.sh"
eval "$("$root/scripts/pg-start.sh" "$build" || echo false)"  # a PostgreSQL server of its own for the tests that need one
# windows are driven on a real X server (tests/screen*): KIV_DISPLAY, or a
# pool of KIV_DISPLAYS servers from KIV_DISPLAY on (:99, :100, ...) that
# ctest hands out one test at a time each: then KIV_DISPLAY_POOL names the
# resource file to give ctest (--resource-spec-file; test.sh and
# load-test.sh do, through ctest_pool)
export KIV_DISPLAY=${KIV_DISPLAY:-:99}
kiv_displays=${KIV_DISPLAYS:-1}
kiv_pool=
for ((kiv_n = ${KIV_DISPLAY#:}; kiv_n < ${KIV_DISPLAY#:} + kiv_displays; kiv_n++)); do
  KIV_DISPLAY=:$kiv_n "$root/scripts/xvfb-start.sh"
  kiv_pool+="${kiv_pool:+,}{\"id\":\"$kiv_n\",\"slots\":1}"
done
ctest_pool=()
if [ "$kiv_displays" -gt 1 ]; then
  export KIV_DISPLAY_POOL=$build/displays.json
  printf '{"version":{"major":1,"minor":0},"local":[{"display":[%s]}]}\n' "$kiv_pool" >"$KIV_DISPLAY_POOL"
  ctest_pool=(--resource-spec-file "$KIV_DISPLAY_POOL")
else
  unset KIV_DISPLAY_POOL
fi
export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: the leak checker's dynamic-TLS guess (seen with
# GCC 12's runtime) can take a heap block for a thread's TLS by its address alone and
# crash at exit ("Tracer caught signal 11"), depending only on heap layout
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/testtmp"
