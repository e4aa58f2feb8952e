#!/usr/bin/env bash
# Builds the release mirvadex.exe, the native Windows console program
# (x86-64, statically linked: no DLLs to ship), with Debian's mingw-w64.
# Prints the path of the program.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows --target mirvadex -j "${JOBS:-$(nproc)}"
echo "$PWD/build/windows/src/mirvadex.exe"
