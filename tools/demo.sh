#!/usr/bin/env bash
# The demo, on a copy of demo/drive-c, so that a run never dirties the
# checkout:
#   tools/demo.sh           builds mirvadex (the program only) and starts it
#   tools/demo.sh --dosbox  a whole night in DOSBox, headless: the dialogue of
#                           mirvadex --per-drawing answered by typed keys, the
#                           drive's DUDU run with a stand-in AutoCAD, then
#                           mirvadex --check
# The copy is build/demo/drive-c, made afresh at every run. Every command it
# prints works from any directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/demo
drive=$build/drive-c
program=$build/src/mirvadex

# Prints the command that runs mirvadex with `args` on the demo drive.
print_command() {
  echo "  MIRVADEX_DRIVE_C=$drive \\"
  echo "    $program${1:+ $*}"
}

# Waits up to 30 s for `text` in the file `log`; false when it never comes.
wait_for() {
  local log=$1 text=$2
  for _ in $(seq 300); do
    grep -qaF -- "$text" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Runs mirvadex --per-drawing in a terminal of 80 x 25 that script(1) gives
# it, and types the answers: F (freeze), all layers, the default directory
# and pattern, E (End), the default script name, and a key to leave.
prepare_night() {
  local work=$build/typed
  rm -rf -- "$work"
  mkdir -p "$work"
  mkfifo "$work/keys"
  MIRVADEX_DRIVE_C=$drive MIRVADEX_NO_PACING=1 TERM=xterm \
    script -qfec "stty rows 25 cols 80 && exec '$program' --per-drawing" /dev/null \
    <"$work/keys" >"$work/screen" 2>&1 &
  local pid=$!
  exec 3>"$work/keys"
  local ok=false
  if wait_for "$work/screen" "<F>reeze"; then
    printf 'f\r\r\r\re\r\r' >&3
    wait_for "$work/screen" "Processing Complete" && ok=true
    printf ' ' >&3
  fi
  exec 3>&-
  $ok || kill "$pid" 2>/dev/null || true
  local status=0
  wait "$pid" || status=$?
  if ! $ok || ((status != 0)); then
    echo "The typed dialogue did not finish; what it showed is in" >&2
    echo "  $work/screen" >&2
    return 1
  fi
}

# Runs C:\DUDU in DOSBox on the demo drive alone, headless, with a HOME of
# its own so that no DOSBox settings of the user's are read or written.
run_night() {
  local box=$build/dosbox
  rm -rf -- "$box"
  mkdir -p "$box"
  cat >"$box/dosbox.conf" <<EOF
[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
mididevice=none
[dos]
xms=false
ems=false
umb=false
[autoexec]
mount c "$drive"
c:
call DUDU
exit
EOF
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$box XDG_CONFIG_HOME=$box \
    timeout 300 dosbox -conf "$box/dosbox.conf" >"$box/dosbox.log" 2>&1 || {
    echo "DOSBox failed; its output is in" >&2
    echo "  $box/dosbox.log" >&2
    return 1
  }
}

usage() {
  echo "usage: tools/demo.sh [--dosbox]" >&2
  exit 2
}
dosbox=false
case ${1:-} in
  "") ;;
  --dosbox) dosbox=true ;;
  *) usage ;;
esac
(($# <= 1)) || usage

# What the DOSBox night needs beyond the build: DOSBox, nasm for the
# stand-in, and script (bsdutils) for a terminal to type the dialogue into.
# They are installed with the build's packages; with MIRVADEX_NO_INSTALL=1
# nothing is, and a missing one is named here.
if $dosbox; then
  "$root/tools/install-deps.sh" dosbox
  missing=()
  for tool in dosbox:dosbox nasm:nasm script:bsdutils; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
  done
  if ((${#missing[@]})); then
    echo "tools/demo.sh --dosbox needs the Debian packages: ${missing[*]}" >&2
    echo "Install them as root, or with sudo: apt-get install ${missing[*]}" >&2
    exit 1
  fi
else
  "$root/tools/install-deps.sh" build
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVADEX_TESTS=OFF >/dev/null
cmake --build "$build" --target mirvadex -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Earlier versions of this script left a new scratch drive in the temporary
# directory at every run; those of this user go now.
while IFS= read -r -d '' old; do
  rm -rf -- "$old"
  echo "Removed the scratch drive of an earlier demo: $old"
done < <(find "${TMPDIR:-/tmp}" -maxdepth 1 -type d -name 'mirvadex-demo.??????' -user "$(id -u)" -print0)

fresh="the next demo replaces it"
[[ -e $drive ]] && fresh="the last demo's copy was replaced"
rm -rf -- "$drive"
cp -r "$root/demo/drive-c" "$drive"
echo
echo "Demo drive C: $drive"
echo "  (a fresh copy of demo/drive-c; $fresh)"

if ! $dosbox; then
  status=0
  MIRVADEX_DRIVE_C=$drive "$program" || status=$?
  echo
  echo "Demo drive C: $drive"
  echo "Check the batch run it prepared, from any directory:"
  print_command --check
  echo "A whole night on these drawings in DOSBox, headless:"
  echo "  $root/tools/demo.sh --dosbox"
  echo "Install mirvadex and its manual page under ~/.local:"
  echo "  cmake --install $build --prefix ~/.local"
  exit "$status"
fi

# The stand-in AutoCAD goes onto this copy only: it saves each drawing it is
# started on, except those named in BAD.TXT, which it cannot open, as a DOS
# AutoCAD cannot open TOWER.DWG (saved by AutoCAD 2000).
nasm -f bin -o "$build/ACAD.COM" "$root/tests/e2e/dos/acad.asm"
cp "$build/ACAD.COM" "$drive/ACAD/ACAD.COM"
printf 'c:\\acad\\projects\\TOWER\r\n' >"$drive/ACAD/BAD.TXT"
echo "  with a stand-in AutoCAD, C:\\ACAD\\ACAD.COM (tests/e2e/dos/acad.asm)"
echo
echo "1. mirvadex --per-drawing, answered by typed keys: F, Enter (all layers),"
echo "   Enter, Enter (C:\\ACAD\\PROJECTS, *.dwg), E (End), Enter (C:\\ACAD\\LAYERS.SCR)"
prepare_night
echo "2. DOSBox, headless: C: and DUDU"
run_night
starts=$(grep -c . "$drive/ACAD/ACAD.LOG" 2>/dev/null) || true
echo "   AutoCAD was started ${starts:-0} times:"
sed 's/\r$//; s/^ */     ACAD /' "$drive/ACAD/ACAD.LOG" 2>/dev/null || true
echo "3. mirvadex --check"
print_command --check
echo
status=0
MIRVADEX_DRIVE_C=$drive "$program" --check || status=$?
echo
echo "Demo drive C: $drive"
echo "Look at its C:\\DUDU.BAT and C:\\ACAD\\LAYERS\\, or run the dialogue on it:"
print_command
echo "Install mirvadex and its manual page under ~/.local:"
echo "  cmake --install $build --prefix ~/.local"
# 1 is --check's answer for the drawing AutoCAD could not open, as expected.
((status <= 1)) || exit "$status"
