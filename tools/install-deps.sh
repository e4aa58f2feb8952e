#!/usr/bin/env bash
# Installs the Debian packages that a task needs, when missing. Groups:
#   build        what building and running mirvadex needs (tools/demo.sh)
#   dosbox       the demo's night in DOSBox (tools/demo.sh --dosbox): DOSBox,
#                nasm for the stand-in AutoCAD, script for the typed dialogue
#   windows      the Windows program and its zip (tools/build-windows.sh)
#   test         the tests, benchmarks, fuzz targets, the Windows build, DOSBox,
#                and node with npm for the DOSBox and DOSBox-X of the npm
#                package emulators (tests/dosx, installed by tools/test.sh)
#   screenshots  a real terminal under a virtual X server (tools/screenshots.sh)
# Without arguments: build and test. MIRVADEX_NO_INSTALL=1 installs nothing,
# for every script that calls this one.
set -euo pipefail
if [[ ${MIRVADEX_NO_INSTALL:-} == 1 ]]; then
  echo "MIRVADEX_NO_INSTALL=1: no packages installed"
  exit 0
fi
build=(cmake ninja-build g++)
test=(pkg-config libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev clang libclang-rt-14-dev valgrind
  g++-mingw-w64-x86-64-posix wine wine64 dosbox dosfstools fusefat nasm
  dpkg-dev file lintian mandoc groff-base man-db)
test+=(util-linux) # setpriv, for the tests of refused access run as nobody
test+=(bsdutils)   # script, a terminal for the Windows console test under wine
test+=(nodejs)     # runs tests/dosx/run.mjs
# npm is its own Debian package, unless the installed nodejs carries it (a
# nodejs that provides npm refuses Debian's npm beside it).
command -v npm >/dev/null 2>&1 || test+=(npm)
windows=(g++-mingw-w64-x86-64-posix)
dosbox=(dosbox nasm bsdutils)
screenshots=(xvfb xterm xdotool imagemagick fonts-dejavu-core)
groups=("$@")
((${#groups[@]})) || groups=(build test)
packages=()
for group in "${groups[@]}"; do
  case "$group" in
    build) packages+=("${build[@]}") ;;
    windows) packages+=("${build[@]}" "${windows[@]}") ;;
    dosbox) packages+=("${build[@]}" "${dosbox[@]}") ;;
    test) packages+=("${build[@]}" "${test[@]}") ;;
    screenshots) packages+=("${build[@]}" "${screenshots[@]}") ;;
    *) echo "install-deps.sh: unknown group '$group' (build, dosbox, windows, test, screenshots)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
