#!/usr/bin/env bash
# Checks the Windows release zip that tools/build-windows.sh made: one folder
# with mirvadex.exe (stripped), README.txt, WINDOWS.txt and ERRORS.txt (CR LF
# lines: README.md, docs/windows.md and docs/errors.md), and
# the program unpacked from it runs under wine. The argument is wine's
# program (wine64); the caller provides the wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
wine64=$1

version=$(sed -n 's/^project(mirvadex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=mirvadex-$version-windows-x86_64
zip=$PWD/build/windows/package/$name.zip
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirvadex-zip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "check-windows-zip.sh: $*" >&2
  exit 1
}

[[ -f $zip ]] || fail "no $zip"
listed=$(cmake -E tar tf "$zip" | LC_ALL=C sort)
expected=$(printf '%s\n' "$name/ERRORS.txt" "$name/README.txt" "$name/WINDOWS.txt" "$name/mirvadex.exe")
if [[ $listed != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$listed") >&2 || true
  fail "$zip: not the files expected (< expected, > present)"
fi
(cd "$scratch" && cmake -E tar xf "$zip")
dir=$scratch/$name

# The notes are the repository's text with CR LF line ends.
cmp -s <(sed 's/$/\r/' README.md) "$dir/README.txt" || fail "README.txt is not README.md in CR LF lines"
cmp -s <(sed 's/$/\r/' docs/windows.md) "$dir/WINDOWS.txt" || fail "WINDOWS.txt is not docs/windows.md in CR LF lines"
cmp -s <(sed 's/$/\r/' docs/errors.md) "$dir/ERRORS.txt" || fail "ERRORS.txt is not docs/errors.md in CR LF lines"

sections=$(x86_64-w64-mingw32-objdump -h "$dir/mirvadex.exe")
[[ $sections != *.debug_* ]] || fail "mirvadex.exe in the zip keeps its debug sections"

# The version, and the commit where git knows it (marked -dirty or not).
want="mirvadex $version"
if commit=$(git describe --always 2>/dev/null); then want+=" ($commit)"; fi
got=$("$wine64" "$dir/mirvadex.exe" --version | tr -d '\r')
[[ $got == "$want" || $got == "${want%)}-dirty)" ]] || fail "mirvadex.exe --version said '$got', not '$want'"
echo "$zip: $(stat -c %s "$zip") bytes, mirvadex.exe $(stat -c %s "$dir/mirvadex.exe") bytes; --version: $got"
