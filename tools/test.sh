#!/usr/bin/env bash
# Builds and runs every test: a plain build with warnings as errors (the
# Linux directory read), then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (the plain POSIX directory read), the
# Windows build's tests under wine, then a short run of every fuzz target.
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

echo "=== windows ==="
JOBS=$jobs tools/test-windows.sh

# A short run of every fuzz target, on scratch copies of their corpora.
echo "=== fuzz ==="
FUZZ_SECONDS=12 tools/fuzz.sh
