#!/usr/bin/env bash
# Cross-builds the Windows program and its unit tests and runs them under
# wine, in a wine prefix inside the build directory; then runs the
# end-to-end suite of the Linux build (build/ci) against mirvadex.exe under
# wine, less the tests that tests/e2e/wine_skips.txt names with the reason.
# Between the two, the release zip is made and checked.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build/windows
mkdir -p "$build/wineprefix"
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
jobs=${JOBS:-$(nproc)}

# A persistent wineserver and one warm-up run before anything else: the first
# program started in a fresh prefix leaves wine's services running, and they
# would hold that test's output pipe open for ever.
"$wineserver" -p || true  # one may already serve this prefix
trap '"$wineserver" -k || true' EXIT
"$wine64" cmd /c exit

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
# On a loaded machine wine now and then fails to start a program at all (it
# ends at once with status 1 and no output, and passes when run again): each
# test under wine gets up to three starts. The native stages run each test once.
ctest --preset windows -j "$jobs" --repeat until-pass:3

exe=$build/src/mirvadex.exe
if [[ ! -f $exe ]]; then
  echo "no mirvadex.exe in this build: the end-to-end suite under wine is left out"
  exit 0
fi

echo "=== windows release zip ==="
JOBS=$jobs tools/build-windows.sh >/dev/null
tools/check-windows-zip.sh "$wine64"

echo "=== windows e2e (under wine) ==="
cmake --preset ci >/dev/null
cmake --build --preset ci --target e2e_tests -j "$jobs"
skips=()
reason=""
last=""
while IFS= read -r line; do
  if [[ $line == "#"* ]]; then
    if [[ $last == "#"* ]]; then reason+=" ${line#"# "}"; else reason=${line#"# "}; fi
  elif [[ -n $line ]]; then
    skips+=("$line")
    echo "skipped under wine: $line -- $reason"
  fi
  last=$line
done < tests/e2e/wine_skips.txt
exclude=$(printf '%s\n' "${skips[@]}" | sed 's/[.[\]*+?(){}|^$]/\\&/g' | paste -sd '|')
# wine is slow to start: fewer tests at once than cores.
MIRVADEX_E2E_HOST=wine MIRVADEX_E2E_BINARY=$exe MIRVADEX_E2E_WRAPPER=$wine64 MIRVADEX_E2E_WAIT_RAW=1 \
  ctest --test-dir build/ci -L e2e -E "^($exclude)\$" -j "$(( jobs > 4 ? 4 : jobs ))" --output-on-failure \
    --repeat until-pass:3
