# Sourced by the scripts that run the tests (test.sh, load-test.sh) with
# $root and $build set: starts what the tests need (a CUPS queue, a
# PostgreSQL server, the X server with its window manager) and exports the
# tests' environment.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
"$root/scripts/cups-start.sh"
eval "$("$root/scripts/pg-start.sh" "$build" || echo false)"  # a PostgreSQL server of its own for the tests that need one
# windows are driven on a real X server (tests/screen*)
export KIV_DISPLAY=${KIV_DISPLAY:-:99}
"$root/scripts/xvfb-start.sh"
export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: the leak checker's dynamic-TLS guess (seen with
# GCC 12's runtime) can take a heap block for a thread's TLS by its address alone and
# crash at exit ("Tracer caught signal 11"), depending only on heap layout
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/testtmp"
