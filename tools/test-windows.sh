#!/usr/bin/env bash
# Cross-builds the Windows program and its unit tests and runs them under
# wine, in a wine prefix inside the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build/windows
mkdir -p "$build/wineprefix"
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

# A persistent wineserver and one warm-up run before anything else: the first
# program started in a fresh prefix leaves wine's services running, and they
# would hold that test's output pipe open for ever.
"$wineserver" -p
trap '"$wineserver" -k || true' EXIT
"$wine64" cmd /c exit

cmake --preset windows >/dev/null
cmake --build --preset windows -j "${JOBS:-$(nproc)}"
ctest --preset windows -j "${JOBS:-$(nproc)}"
