#!/usr/bin/env bash
# Runs the tests of refused access (an unreadable directory, a directory that
# may not be entered, a file that may not be read), which root passes through
# and so skip themselves as root, as the unprivileged user nobody. They run
# from copies of the ci build's test programs and mirvadex in a scratch tree
# that nobody owns, since the checkout may lie where nobody cannot enter
# (under /root, say). Needs the ci build; as any other user than root those
# tests have run in the ci suite already and this does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) -ne 0 ]]; then
  echo "not root: the refused-access tests ran in the ci suite"
  exit 0
fi

build=build/ci
user=nobody
group=$(id -gn "$user")
scratch=$(mktemp -d /tmp/mirvadex-as-nobody.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp "$build/tests/dos_tests" "$build/tests/batch_tests" "$build/tests/e2e/e2e_tests" "$build/src/mirvadex" "$scratch/"
mkdir "$scratch/tmp"
chown -R "$user:$group" "$scratch"
chmod 755 "$scratch"

# Each program, the tests it runs here, and how many they are: a test that
# skipped itself or was not found fails the stage.
run() {
  local program=$1 filter=$2 count=$3 out
  echo "as $user: $program $filter"
  if ! out=$(setpriv --reuid="$user" --regid="$group" --clear-groups --inh-caps=-all \
    env -i PATH=/usr/bin:/bin HOME="$scratch" TMPDIR="$scratch/tmp" MIRVADEX_E2E_BINARY="$scratch/mirvadex" \
    "$scratch/$program" --gtest_filter="$filter" 2>&1); then
    echo "$out"
    return 1
  fi
  if ! grep -q "^\[  PASSED  \] $count test" <<<"$out" || grep -q "^\[  SKIPPED \]" <<<"$out"; then
    echo "$out"
    echo "expected $count tests to run and pass as $user"
    return 1
  fi
  echo "  $count passed"
}

# A new test that skips itself as root belongs here too.

status=0
run dos_tests "DirAccessTest.AnUnreadableDirectoryIsAnAccessError:PathAccessTest.ChangeDirectoryRefusedIsAccessError:FileFactsAccessTest.AnUnreadableFileIsReadOnlyAndNotReadable:LinkWalkTest.AnUnreadableSubfolderIsLeftOutAndCounted" 4 || status=1
run batch_tests "RedoRefusedTest.AFolderItMayNotChangeLeavesEveryMarkerAndFails" 1 || status=1
run e2e_tests "Paths/TypedPath.GivesItsErrorAndTheDialogueGoesOn/Unreadable*" 2 || status=1
exit $status
