#!/usr/bin/env bash
# Builds the release mirvadex.exe, the native Windows console program
# (x86-64, statically linked: no DLLs to ship), with Debian's mingw-w64, and
# the release zip: the stripped mirvadex.exe, README.txt, WINDOWS.txt and
# ERRORS.txt in one folder. Installs the Debian packages it needs when they
# are missing.
# Prints the paths of the program and of the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh windows

cmake --preset windows >/dev/null
cmake --build --preset windows --target mirvadex -j "${JOBS:-$(nproc)}"
# CPack installs into a staging folder of its own, strips the program there
# and zips the folder; the built program keeps its symbols.
cpack --config build/windows/CPackConfig.cmake -B build/windows/package >/dev/null
echo "$PWD/build/windows/src/mirvadex.exe"
ls "$PWD"/build/windows/package/mirvadex-*-windows-x86_64.zip
