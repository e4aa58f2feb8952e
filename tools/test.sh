#!/usr/bin/env bash
# Builds and runs every test: a plain build with warnings as errors (the
# Linux directory read), then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (the plain POSIX directory read), the plain
# build installed and made a Debian package, the Windows build's tests and
# release zip under wine, then a short run of every fuzz target. As root,
# the tests of refused access run once more as nobody.
#
# First it installs the Debian packages of tools/install-deps.sh's build and
# test groups that are missing (with sudo when not root): the compilers
# (g++, clang, mingw-w64), CMake and Ninja, GoogleTest, libvterm, Google
# Benchmark, valgrind, wine, DOSBox, the FAT tools and the packaging tools
# (dpkg-dev, lintian, mandoc), node and npm. MIRVADEX_NO_INSTALL=1 skips
# that, for those who manage their packages themselves. Then npm installs the
# npm package emulators into tests/dosx from its lock, for the scenes in the
# DOSBox and DOSBox-X of emulators; nothing is fetched while the tests run.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh  # nothing with MIRVADEX_NO_INSTALL=1
if command -v npm >/dev/null; then
  npm ci --prefix tests/dosx --no-audit --no-fund --loglevel=error
else
  echo "no npm: the scenes in the DOSBox and DOSBox-X of emulators are skipped"
fi

# Each stage says how long the stages before it took, so that a run's log
# shows where CI's time goes.
stage() { echo "=== $1 === (${SECONDS}s so far)"; }

jobs=$(nproc)
for preset in ci asan; do
  stage "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

stage "as nobody"
tools/test-as-nobody.sh

# The ci build installed, packaged for Debian and the package checked.
stage "install"
tools/test-install.sh build/ci

stage "windows"
JOBS=$jobs tools/test-windows.sh

# A short run of every fuzz target, on scratch copies of their corpora.
stage "fuzz"
FUZZ_SECONDS=8 tools/fuzz.sh
echo "=== done === (${SECONDS}s)"
