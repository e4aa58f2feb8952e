#!/usr/bin/env bash
# The DOS tests' time in each DOS, and how often the emulators of the npm
# package emulators fault, over MIRVADEX_BENCH_REPS runs (default 20) of the
# ci build's DOS tests (the table of scenes, two starts of DOS, and the
# devices probe, one), as the tests run them. With MIRVADEX_BENCH_UNGUARDED=1
# the emulators' DOSes run once more without the guard that keeps their
# sleeps out of the shell's commands (MIRVADEX_DOSX_UNGUARDED=1), to show
# what it keeps off; slow, since an emulator that dies without a word there
# is only seen at the tests' time limit (90 s), as a failed run. Needs
# tests/dosx installed (npm ci --prefix tests/dosx).
set -euo pipefail
cd "$(dirname "$0")/.."
reps=${MIRVADEX_BENCH_REPS:-20}
jobs=$(($(nproc) > 8 ? 8 : $(nproc)))
cmake --preset ci >/dev/null
cmake --build --preset ci --target e2e_tests -j "$jobs" >/dev/null
tests=build/ci/tests/e2e/e2e_tests
printf '%-10s %-9s %5s %9s %9s %7s %7s %6s\n' DOS guard runs scenes_s devices_s starts faults failed
for dos in DosBox074 JsDosBox JsDosBoxX; do
  for guard in on off; do
    [[ $guard == off && ($dos == DosBox074 || ${MIRVADEX_BENCH_UNGUARDED:-0} != 1) ]] && continue
    unguarded=0
    [[ $guard == off ]] && unguarded=1
    out=$(MIRVADEX_DOSX_UNGUARDED=$unguarded "$tests" --gtest_filter="Dos/*/$dos" --gtest_repeat="$reps" 2>&1 || true)
    awk -v dos="$dos" -v guard="$guard" -v reps="$reps" '
      /^\[       OK \] Dos\/DosScenes/ { scenes += substr($(NF - 1), 2) / 1000; ns++ }
      /^\[       OK \] Dos\/DosDevices/ { devices += substr($(NF - 1), 2) / 1000; nd++ }
      /emulator fault [0-9]+ \(/ { faults++ }
      /^\[  FAILED  \] Dos\/.*ms\)$/ { failed++ }
      END {
        starts = reps * 3 + faults
        printf "%-10s %-9s %5d %9.2f %9.2f %7d %7d %6d\n", dos, guard, reps,
               ns ? scenes / ns : 0, nd ? devices / nd : 0, starts, faults, failed
      }' <<<"$out"
  done
done
