#!/usr/bin/env bash
# Builds and runs every test: a plain build with warnings as errors, then the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the plain
# build installed and made a Debian package, the Windows build's tests and
# release zip under wine, then a short run of every fuzz target.
# Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

jobs=$(nproc)
for preset in ci asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# The ci build installed, packaged for Debian and the package checked.
echo "=== install ==="
tools/test-install.sh build/ci

echo "=== windows ==="
JOBS=$jobs tools/test-windows.sh

# A short run of every fuzz target, on scratch copies of their corpora.
echo "=== fuzz ==="
FUZZ_SECONDS=12 tools/fuzz.sh
