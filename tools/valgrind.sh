#!/usr/bin/env bash
# Runs the whole end-to-end suite with every start of the program under
# valgrind memcheck. It fails when any run of the program has a memory error
# or a definite or indirect leak, or when a test fails. Extra arguments go to
# the test binary (for instance --gtest_filter=Reliability*).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build=build/valgrind
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVADEX_WERROR=ON >/dev/null
cmake --build "$build" --target e2e_tests -j "$(nproc)"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Its own log for every run (%p: the process id); nothing goes to the
# program's standard error, which some tests read.
export MIRVADEX_E2E_WRAPPER="$(command -v valgrind) --tool=memcheck --vgdb=no --leak-check=full \
--show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect --log-file=$logs/%p.log"

status=0
"$build/tests/e2e/e2e_tests" "$@" || status=$?

runs=0
bad=0
for log in "$logs"/*.log; do
  [[ -e $log ]] || continue
  runs=$((runs + 1))
  if ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
    # A run ended by SIGKILL writes no summary; that is not an error.
    grep -q 'ERROR SUMMARY' "$log" || continue
    bad=$((bad + 1))
    echo "=== $(basename "$log") ===" >&2
    cat "$log" >&2
  fi
done
echo "valgrind: $runs runs of the program, $bad with memory errors or leaks"
[[ $bad -eq 0 ]] || status=1
exit "$status"
