#!/usr/bin/env bash
# Installs the Debian packages the project needs (when missing) and builds it.
# Usage: scripts/setup.sh [BUILD_DIR] [extra cmake options...]
# scripts/packages.txt lists what building and running the library needs,
# scripts/packages-test.txt what the tests add; with -DKIV_BUILD_TESTS=OFF
# only the first is installed. ccache serves the compiler when installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true

lists=("$root/scripts/packages.txt")
tests=(-DKIV_BUILD_TESTS=ON)
case " $* " in
  *" -DKIV_BUILD_TESTS=OFF "*) tests=() ;;
  *) lists+=("$root/scripts/packages-test.txt") ;;
esac
missing=()
while read -r pkg; do
  [ -n "$pkg" ] || continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < <(cat "${lists[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

launcher=()
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
