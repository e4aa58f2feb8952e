#!/usr/bin/env bash
# Checks what a user installs, from an existing Linux build (default
# build/ci): `cmake --install` into a prefix and under DESTDIR, the manual
# page as man renders it, the Debian package CPack makes (its contents,
# lintian, and, as root, dpkg -i, the installed program run, dpkg -r).
# Prints the path of the package.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/ci}
version=$(sed -n 's/^project(mirvadex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirvadex-install.XXXXXX")
installed=""
cleanup() {
  if [[ -n $installed ]]; then dpkg -r mirvadex >/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "test-install.sh: $*" >&2
  exit 1
}

# Lists the files under a tree, relative to it, sorted.
files_under() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

# What the documentation folder holds: the README and docs/ less the page.
expected_docs() {
  echo "README.md"
  (cd docs && find . -type f ! -name mirvadex.1 | sed 's|^\./|docs/|')
}

same_list() { # name, expected, actual
  if [[ $2 != "$3" ]]; then
    diff <(echo "$2") <(echo "$3") >&2 || true
    fail "$1: not the files expected (< expected, > present)"
  fi
}

# `mirvadex --version`: the version, and the commit where git knows it
# (marked -dirty or not: the tree may have changed since the build).
expect_version() { # program
  local want="mirvadex $version" got
  if commit=$(git describe --always 2>/dev/null); then want+=" ($commit)"; fi
  got=$("$@" --version)
  [[ $got == "$want" || $got == "${want%)}-dirty)" ]] ||
    fail "$* --version said '$got', not '$want' (built before the last commit? cmake --build $build)"
}

# The manual page renders with man and neither groff nor mandoc warns.
check_manual_page() { # page
  local warnings
  warnings=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >"$scratch/man.txt") || fail "man -l $1 failed"
  [[ -z $warnings ]] || fail "man -l $1 warns: $warnings"
  grep -q "^NAME" "$scratch/man.txt" || fail "man -l $1 shows no NAME section"
  zgrep -q "^\.TH MIRVADEX 1 .* \"mirvadex $version\" " "$1" || fail "$1 does not name version $version in its .TH line"
  if [[ $1 == *.gz ]]; then gzip -dc "$1" >"$scratch/page.1"; else cp "$1" "$scratch/page.1"; fi
  mandoc -T lint -W warning "$scratch/page.1" || fail "mandoc finds faults in $1"
}

# A drive with a prepared run: one drawing there, one missing. --check must
# find the missing one alone and exit 1.
make_drive() {
  local c=$scratch/drive-c
  mkdir -p "$c/ACAD/PROJECTS"
  printf 'AC1009 drawing' >"$c/ACAD/PROJECTS/PLAN1.DWG"
  printf '%s\r\n' "echo off" "cls" "echo Mirvadex in Progress, Standby..." 'CD\ACAD' \
    'ACAD ACAD C:\ACAD\LAYERS.SCR' >"$c/DUDU.BAT"
  for name in PLAN1 GONE; do
    printf '%s\r\n' 2 "c:\\acad\\projects\\$name" "setvar regenmode 0" layer F '*' "" END
  done >"$c/ACAD/LAYERS.SCR"
  printf '0\r\n' >>"$c/ACAD/LAYERS.SCR"
  echo "$c"
}

check_program() { # program
  expect_version "$@"
  [[ $("$@" --help) == "Usage: mirvadex "* ]] || fail "$* --help shows no usage"
  local drive status=0
  drive=$(make_drive)
  (cd "$drive" && "$@" --check) >"$scratch/check.txt" || status=$?
  [[ $status == 1 ]] || fail "$* --check exited $status, not 1: $(cat "$scratch/check.txt")"
  grep -q 'GONE\.DWG: missing' "$scratch/check.txt" || fail "--check did not find GONE.DWG missing"
  if grep -q 'PLAN1\.DWG' "$scratch/check.txt"; then fail "--check reported PLAN1.DWG"; fi
}

echo "--- cmake --install"
installed_files=$(
  { echo bin/mirvadex; echo share/man/man1/mirvadex.1; expected_docs | sed 's|^|share/doc/mirvadex/|'; } |
    LC_ALL=C sort
)
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
same_list "cmake --install --prefix" "$installed_files" "$(files_under "$scratch/prefix")"
check_manual_page "$scratch/prefix/share/man/man1/mirvadex.1"
check_program "$scratch/prefix/bin/mirvadex"
DESTDIR=$scratch/destdir cmake --install "$build" --prefix /opt/mirvadex >/dev/null
same_list "DESTDIR=... cmake --install --prefix /opt/mirvadex" "$installed_files" \
  "$(files_under "$scratch/destdir/opt/mirvadex")"
[[ $(ls "$scratch/destdir") == opt ]] || fail "DESTDIR: files outside the prefix"

echo "--- Debian package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$scratch/cpack.txt" 2>&1 ||
  fail "cpack failed: $(cat "$scratch/cpack.txt")"
deb=$PWD/$build/package/mirvadex_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb"
same_list "dpkg-deb -c" "$(
  { echo usr/bin/mirvadex; echo usr/share/man/man1/mirvadex.1.gz
    { expected_docs; echo copyright; echo changelog.gz; } | sed 's|^|usr/share/doc/mirvadex/|'; } | LC_ALL=C sort
)" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)"
[[ $(dpkg-deb -c "$deb") =~ -rwxr-xr-x\ root/root\ [^$'\n']*\ \./usr/bin/mirvadex($'\n'|$) ]] ||
  fail "usr/bin/mirvadex is not 0755 root"
[[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "the package depends on no libc6"
# Errors and warnings fail; what lintian says for information is shown.
status=0
lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.txt" 2>&1 || status=$?
grep -v "running with root privileges" "$scratch/lintian.txt" || true
[[ $status == 0 ]] || fail "lintian finds errors or warnings in $deb"

if [[ $(id -u) -eq 0 ]] && ! dpkg-query -W mirvadex >/dev/null 2>&1; then
  echo "--- dpkg -i"
  installed=yes
  dpkg -i "$deb" >/dev/null
  [[ $(command -v mirvadex) == /usr/bin/mirvadex ]] || fail "mirvadex is not on the PATH after dpkg -i"
  check_program mirvadex
  if [[ -e /usr/share/man/man1/mirvadex.1.gz ]]; then
    [[ $(man -w mirvadex) == /usr/share/man/man1/mirvadex.1.gz ]] || fail "man does not find mirvadex(1)"
    check_manual_page /usr/share/man/man1/mirvadex.1.gz
  elif grep -qs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "note: this machine's dpkg leaves manual pages out (path-exclude in /etc/dpkg/dpkg.cfg.d)"
  else
    fail "dpkg -i installed no /usr/share/man/man1/mirvadex.1.gz"
  fi
  dpkg -r mirvadex >/dev/null
  installed=""
  [[ ! -e /usr/bin/mirvadex ]] || fail "dpkg -r left /usr/bin/mirvadex"
else
  # Not root, or a mirvadex already installed that is not ours to replace:
  # the package's program is run from its unpacked tree instead.
  echo "--- dpkg -i left out (not root, or mirvadex already installed): the unpacked package instead"
  dpkg-deb -x "$deb" "$scratch/unpacked"
  check_program "$scratch/unpacked/usr/bin/mirvadex"
  check_manual_page "$scratch/unpacked/usr/share/man/man1/mirvadex.1.gz"
fi
echo "$deb"
