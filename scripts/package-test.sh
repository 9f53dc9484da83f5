#!/usr/bin/env bash
# Checks that another CMake project can take KivReporter in: installs the
# build into a temporary prefix, builds tests/package/consumer from a folder
# of its own against it (find_package, and pkg-config), runs it and reads its
# PDF with pdftotext; then builds the same consumer with the checkout as an
# add_subdirectory() and runs it too; and builds the Debian package.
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

installed() {
  cmake --install "$build" --prefix "$work/prefix" &&
  test -f "$work/prefix/include/kivreporter/report/ZeqRep.h" &&
  test -f "$work/prefix/lib/cmake/KivReporter/KivReporterConfig.cmake" &&
  test -f "$work/prefix/lib/cmake/KivReporter/KivReporterConfigVersion.cmake" &&
  test -x "$work/prefix/bin/kiv" &&
  test -f "$work/prefix/share/doc/KivReporter/first-report.md"
}

find_package_consumer() {
  cp -r "$root/tests/package/consumer" "$work/src" &&
  cmake -S "$work/src" -B "$work/fp" "${generator[@]}" -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_PREFIX_PATH="$work/prefix" &&
  cmake --build "$work/fp" &&
  "$work/fp/consumer" "$work/fp.kiv" "$work/fp.pdf" && pdf_says_hello "$work/fp.pdf"
}

pkg_config_consumer() {
  local flags=()
  [ "$sanitize" = ON ] && flags=(-fsanitize=address,undefined)
  export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
  pkg-config --exists kivreporter &&
  test "$(pkg-config --modversion kivreporter)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" &&
  c++ -std=c++20 -fPIC "${flags[@]}" "$work/src/main.cpp" -o "$work/pc-consumer" \
    $(pkg-config --cflags --libs kivreporter) -Wl,-rpath,"$work/prefix/lib" &&
  "$work/pc-consumer" "$work/pc.kiv" "$work/pc.pdf" && pdf_says_hello "$work/pc.pdf"
}

subdirectory_consumer() {
  cmake -S "$root/tests/package/consumer" -B "$work/sub" "${generator[@]}" -DKIV_SOURCE_DIR="$root" &&
  cmake --build "$work/sub" --target consumer &&
  "$work/sub/consumer" "$work/sub.kiv" "$work/sub.pdf" && pdf_says_hello "$work/sub.pdf"
}

subdirectory_configures() {
  cmake -S "$root/tests/package/consumer" -B "$work/sub" "${generator[@]}" -DKIV_SOURCE_DIR="$root" &&
  grep -q "^build consumer:" "$work/sub/build.ninja" 2>/dev/null || grep -q "consumer" "$work/sub/Makefile" 2>/dev/null
}

debian_package() {
  (cd "$build" && cpack -G DEB -B "$work/deb") &&
  deb=$(ls "$work"/deb/*.deb) &&
  dpkg-deb -c "$deb" >"$work/deb.list" &&
  grep -q "usr/lib/cmake/KivReporter/KivReporterConfig.cmake" "$work/deb.list" &&
  grep -q "usr/include/kivreporter/report/ZeqRep.h" "$work/deb.list" &&
  grep -q "usr/bin/kiv$" "$work/deb.list"
}

check "install into a temporary prefix" installed
check "find_package(KivReporter) consumer builds, runs, writes its PDF" find_package_consumer
check "pkg-config consumer builds, runs, writes its PDF" pkg_config_consumer
if [ "${KIV_PACKAGE_QUICK:-0}" = 1 ]; then
  # a second build of the library; a developer may leave it to CI
  check "add_subdirectory consumer configures" subdirectory_configures
  echo "SKIP add_subdirectory consumer build (KIV_PACKAGE_QUICK=1)"
else
  check "add_subdirectory consumer builds, runs, writes its PDF" subdirectory_consumer
fi
check "CPack builds a Debian package" debian_package
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
