#!/usr/bin/env bash
# Builds mirvadex and starts it on a fresh copy of the demo drive C, so that a
# run never dirties the checkout. The copy is kept; its path is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target mirvadex -j "$(nproc)"
drive=$(mktemp -d "${TMPDIR:-/tmp}/mirvadex-demo.XXXXXX")
cp -r demo/drive-c/. "$drive"/
status=0
MIRVADEX_DRIVE_C="$drive" build/dev/src/mirvadex || status=$?
echo
echo "Demo drive C was $drive"
exit "$status"
