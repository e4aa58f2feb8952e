#!/usr/bin/env bash
# Builds mirvadex (the program only, no tests) and starts it on a fresh copy
# of the demo drive C, so that a run never dirties the checkout. The copy is
# kept; its path is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVADEX_TESTS=OFF >/dev/null
cmake --build build/demo --target mirvadex -j "$(nproc)"
drive=$(mktemp -d "${TMPDIR:-/tmp}/mirvadex-demo.XXXXXX")
cp -r demo/drive-c/. "$drive"/
status=0
MIRVADEX_DRIVE_C="$drive" build/demo/src/mirvadex || status=$?
echo
echo "Demo drive C was $drive"
echo "Check the batch run it prepared: MIRVADEX_DRIVE_C=$drive build/demo/src/mirvadex --check"
echo "The program is $PWD/build/demo/src/mirvadex; cmake --install build/demo --prefix ~/.local installs it"
exit "$status"
