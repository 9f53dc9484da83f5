#!/usr/bin/env bash
# Checks that another CMake project can take KivReporter in: installs the
# build into a temporary prefix, builds tests/package/consumer from a folder
# of its own against it (find_package, and pkg-config), runs it and reads its
# PDF with pdftotext; then builds the same consumer with the checkout as an
# add_subdirectory() in a release build and runs it too; makes the Debian
# packages from that build, checks them with lintian, installs them with
# dpkg, builds and runs the consumer against them and removes them.
# Usage: scripts/package-test.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-test}
work=$(mktemp -d "${TMPDIR:-/tmp}/kivpkg-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
passed=0 failed=0

check() { # NAME COMMAND...
  local name=$1; shift
  if "$@" >"$work/log" 2>&1; then
    passed=$((passed + 1)); echo "PASS $name"
  else
    failed=$((failed + 1)); echo "FAIL $name"; sed 's/^/    /' "$work/log" | tail -40
  fi
}

pdf_says_hello() { # PDF
  [ -s "$1" ] && pdftotext "$1" - | grep -q "Hello from a consumer of KivReporter"
}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
sanitize=$(sed -n 's/^KIV_SANITIZE:BOOL=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
# A program built against a sanitized library is built by the same compiler
# with the same sanitizers (clang puts their run time into the program, not
# into the library).
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
consumer_flags=()
[ "$sanitize" = ON ] && consumer_flags=(-DCMAKE_CXX_COMPILER="$cxx" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")

installed() {
  cmake --install "$build" --prefix "$work/prefix" &&
  test -f "$work/prefix/include/kivreporter/report/ZeqRep.h" &&
  test -f "$work/prefix/$libdir/cmake/KivReporter/KivReporterConfig.cmake" &&
  test -f "$work/prefix/$libdir/cmake/KivReporter/KivReporterConfigVersion.cmake" &&
  test -x "$work/prefix/bin/kiv" && test -x "$work/prefix/bin/kivsample" &&
  test -f "$work/prefix/share/doc/KivReporter/first-report.md" &&
  test -f "$work/prefix/share/doc/KivReporter/LICENSE"
}

# A consumer may include any installed header first and alone.
headers_compile_alone() {
  local cflags
  cflags=$(PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig" pkg-config --cflags kivreporter-designer) &&
  (cd "$work/prefix/include" && find kivreporter -name '*.h' | sort) >"$work/headers" && test -s "$work/headers" &&
  xargs -P "$(nproc)" -I{} sh -c 'printf "#include <%s>\n" "$1" | "$2" -std=c++20 -fPIC -fsyntax-only $3 -x c++ - ||
    { echo "does not compile on its own: $1"; exit 255; }' sh {} "$cxx" "$cflags" <"$work/headers"
}

find_package_consumer() {
  cp -r "$root/tests/package/consumer" "$work/src" &&
  cmake -S "$work/src" -B "$work/fp" "${generator[@]}" -DCMAKE_BUILD_TYPE="$build_type" "${consumer_flags[@]}" \
    -DCMAKE_PREFIX_PATH="$work/prefix" &&
  cmake --build "$work/fp" &&
  "$work/fp/consumer" "$work/fp.kiv" "$work/fp.pdf" && pdf_says_hello "$work/fp.pdf"
}

pkg_config_consumer() {
  local flags=()
  [ "$sanitize" = ON ] && flags=(-fsanitize=address,undefined)
  export PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig"
  pkg-config --exists kivreporter kivreporter-designer &&
  test "$(pkg-config --modversion kivreporter)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" &&
  "$cxx" -std=c++20 -fPIC "${flags[@]}" "$work/src/main.cpp" -o "$work/pc-consumer" \
    $(pkg-config --cflags --libs kivreporter) -Wl,-rpath,"$work/prefix/$libdir" &&
  "$work/pc-consumer" "$work/pc.kiv" "$work/pc.pdf" && pdf_says_hello "$work/pc.pdf"
}

# The add_subdirectory() consumer's build of the library is a release build
# with the programs and the install rules, so that the same build makes the
# Debian packages.
subdirectory_consumer() {
  cmake -S "$root/tests/package/consumer" -B "$work/sub" "${generator[@]}" -DKIV_SOURCE_DIR="$root" \
    -DCMAKE_BUILD_TYPE=Release -DKIV_PROGRAMS=ON -DKIV_INSTALL=ON -DCMAKE_INSTALL_PREFIX=/usr &&
  cmake --build "$work/sub" &&
  "$work/sub/consumer" "$work/sub.kiv" "$work/sub.pdf" && pdf_says_hello "$work/sub.pdf"
}

# Taken in with no options, the project builds the core library and nothing
# else: no tests, no designer, no programs.
subdirectory_builds_core_only() {
  cmake -S "$root/tests/package/consumer" -B "$work/bare" "${generator[@]}" -DKIV_SOURCE_DIR="$root" &&
  grep -q "kivcore" "$work/bare/build.ninja" &&
  ! grep -q "kivdsgn\|test_\|kivdesign" "$work/bare/build.ninja"
}

# The README's library build: optimised without being told, no tests.
top_level_defaults() {
  cmake -S "$root" -B "$work/top" "${generator[@]}" -DKIV_BUILD_TESTS=OFF &&
  grep -q "^CMAKE_BUILD_TYPE:STRING=Release$" "$work/top/CMakeCache.txt" &&
  grep -q "kivdsgn" "$work/top/build.ninja" &&
  ! grep -q "test_" "$work/top/build.ninja"
}

# The main job on a machine that has nothing: demo.sh asks apt-get for the
# packages of scripts/packages.txt and for no other (dpkg-query, apt-get and
# cmake stand-ins; the copy of the scripts has no build to run).
demo_installs_main_list() {
  mkdir -p "$work/stub" "$work/tree" && cp -r "$root/scripts" "$work/tree/" &&
  printf '#!/bin/sh\nexit 1\n' >"$work/stub/dpkg-query" &&
  printf '#!/bin/sh\n[ "$1" = install ] && echo "$@" >>"%s/apt.log"\nexit 0\n' "$work" >"$work/stub/apt-get" &&
  printf '#!/bin/sh\nexit 0\n' >"$work/stub/cmake" &&
  chmod +x "$work"/stub/* &&
  { PATH="$work/stub:$PATH" bash "$work/tree/scripts/demo.sh" >/dev/null 2>&1 || true; } &&
  tr ' ' '\n' <"$work/apt.log" | grep -v '^-\|^install$' | sort >"$work/asked" &&
  test "$(cat "$work/asked")" = "$(sort "$root/scripts/packages.txt")" &&
  test -s "$root/scripts/packages-test.txt" && ! grep -qxFf "$root/scripts/packages-test.txt" "$work/asked"
}

debs=(libkivreporter0 libkivreporter-dev kivreporter-tools)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)

debian_packages() {
  (cd "$work/sub" && cpack -G DEB -B "$work/deb") &&
  for p in "${debs[@]}"; do
    ls "$work"/deb/"${p}"_*.deb >/dev/null &&
    dpkg-deb -c "$work"/deb/"${p}"_*.deb >"$work/$p.list" &&
    grep -q "usr/share/doc/$p/copyright$" "$work/$p.list" || { echo "$p: missing or without copyright"; return 1; }
  done &&
  grep -q "usr/lib/$multiarch/libkivcore.so.0 " "$work/libkivreporter0.list" &&
  grep -q "usr/lib/$multiarch/libkivdsgn.so.0 " "$work/libkivreporter0.list" &&
  grep -q "usr/lib/$multiarch/cmake/KivReporter/KivReporterConfig.cmake" "$work/libkivreporter-dev.list" &&
  grep -q "usr/lib/$multiarch/pkgconfig/kivreporter.pc" "$work/libkivreporter-dev.list" &&
  grep -q "usr/lib/$multiarch/pkgconfig/kivreporter-designer.pc" "$work/libkivreporter-dev.list" &&
  grep -q "usr/include/kivreporter/report/ZeqRep.h" "$work/libkivreporter-dev.list" &&
  for b in kiv kivview kivdesign kivform kivsample; do grep -q "usr/bin/$b$" "$work/kivreporter-tools.list" || return 1; done &&
  # dependencies found by dpkg-shlibdeps: SQLite and CUPS, the own library;
  # the Qt SQL drivers recommended and suggested
  dpkg-deb -f "$work"/deb/libkivreporter0_*.deb Depends | grep -q "libsqlite3" &&
  dpkg-deb -f "$work"/deb/libkivreporter0_*.deb Depends | grep -q "libcups2" &&
  dpkg-deb -f "$work"/deb/kivreporter-tools_*.deb Depends | grep -q "libkivreporter0" &&
  dpkg-deb -f "$work"/deb/libkivreporter0_*.deb Recommends | grep -q "libqt6sql6-sqlite" &&
  dpkg-deb -f "$work"/deb/libkivreporter0_*.deb Suggests | grep -q "libqt6sql6-psql" &&
  grep -q "usr/share/doc/KivReporter/programs/first-report.cpp$" "$work/libkivreporter-dev.list"
}

lintian_clean() {
  lintian --fail-on error "$work"/deb/*.deb
}

# Installs the packages with dpkg, builds a consumer against /usr with
# find_package and with pkg-config (core and designer), runs it, and removes
# the packages again.
installed_packages() {
  for p in "${debs[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p is installed on this machine already; not replacing it"; return 1
    fi
  done
  trap 'dpkg -P "${debs[@]}" >/dev/null 2>&1; rm -rf "$work"' EXIT
  dpkg -i "$work"/deb/*.deb &&
  rm -rf "$work/src" && cp -r "$root/tests/package/consumer" "$work/src" &&
  env -u CMAKE_PREFIX_PATH cmake -S "$work/src" -B "$work/sys" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$work/sys" &&
  env -u ASAN_OPTIONS "$work/sys/consumer" "$work/sys.kiv" "$work/sys.pdf" && pdf_says_hello "$work/sys.pdf" &&
  # the embedded designer reads a form and saves it unchanged, byte for byte
  "$work/sys/designer" "$root/examples/salesreport/sales.kfm" "$work/sys.kfm" &&
  cmp "$root/examples/salesreport/sales.kfm" "$work/sys.kfm" &&
  c++ -std=c++20 -fPIC "$work/src/designer.cpp" -o "$work/sys-pc" \
    $(env -u PKG_CONFIG_PATH pkg-config --cflags --libs kivreporter-designer) &&
  "$work/sys-pc" "$root/examples/salesreport/sales.kfm" "$work/sys-pc.kfm" &&
  cmp "$root/examples/salesreport/sales.kfm" "$work/sys-pc.kfm" &&
  kiv render "$work/sys.kiv" --out "$work/sys-png" &&
  # the first report's guide as its reader follows it: the sample database
  # from kivsample, the guide's program built from the installed docs
  kivsample "$work/orders.db" &&
  env -u CMAKE_PREFIX_PATH cmake -S /usr/share/doc/KivReporter/programs -B "$work/guides" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$work/guides" --target guide-first-report &&
  env -u ASAN_OPTIONS "$work/guides/guide-first-report" "$work/orders.db" "$work/orders.kiv" "$work/orders.pdf" &&
  pdftotext "$work/orders.pdf" - | grep -q "Grand total" &&
  dpkg -P "${debs[@]}" && ! test -e /usr/include/kivreporter
}

check "install into a temporary prefix" installed
check "every installed header compiles on its own" headers_compile_alone
check "find_package(KivReporter) consumer builds, runs, writes its PDF" find_package_consumer
check "pkg-config consumer builds, runs, writes its PDF" pkg_config_consumer
check "add_subdirectory alone configures the core library only" subdirectory_builds_core_only
check "the top-level library build is a release build without tests" top_level_defaults
check "the main job installs scripts/packages.txt and nothing else" demo_installs_main_list
if [ "${KIV_PACKAGE_QUICK:-0}" = 1 ]; then
  # a second build of the library; a developer may leave it to CI
  echo "SKIP add_subdirectory consumer build and Debian packages (KIV_PACKAGE_QUICK=1)"
else
  check "add_subdirectory consumer builds, runs, writes its PDF" subdirectory_consumer
  check "CPack makes the runtime, -dev and tools Debian packages" debian_packages
  check "lintian finds no errors in the packages" lintian_clean
  if [ "$(id -u)" -eq 0 ]; then
    check "the packages install with dpkg; a consumer builds against them and runs" installed_packages
  else
    echo "SKIP installing the packages (needs root)"
  fi
fi
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
