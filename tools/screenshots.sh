#!/usr/bin/env bash
# Screenshots of mirvadex in a real terminal emulator: a stock xterm (80 x 25,
# DejaVu Sans Mono) under a virtual X server, driven by xdotool through a run
# on a fresh copy of the demo drive. Writes docs/screenshots/main-window.png,
# help-page.png and finished-run.png; run it again after a change to the
# screens. Needs no display of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh screenshots
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVADEX_TESTS=OFF >/dev/null
cmake --build build/demo --target mirvadex -j "$(nproc)"

out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/mirvadex-shots.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/drive"
cp -r demo/drive-c/. "$work/drive"/

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# The program's window: stock xterm settings but for the font and a UTF-8
# locale; the delay lets the screenshot show the finished screen.
LANG=C.UTF-8 LC_ALL=C.UTF-8 xterm -geometry 80x25 -fa 'DejaVu Sans Mono' -fs 12 -T mirvadex-screenshots \
  -e env MIRVADEX_DRIVE_C="$work/drive" MIRVADEX_NO_PACING=1 "$PWD/build/demo/src/mirvadex" &
pids+=($!)
win=$(xdotool search --sync --name '^mirvadex-screenshots$' | head -1)
xdotool windowfocus --sync "$win"

shoot() {
  sleep 1
  import -window "$win" "$work/shot.png"
  convert "$work/shot.png" -strip -define png:exclude-chunks=date,time "$out/$1.png"
  echo "wrote $out/$1.png"
}
keys() {
  for k in "$@"; do
    xdotool key --delay 50 "$k"
    sleep 0.3
  done
}

shoot main-window
keys h Return
shoot help-page
keys space
# Freeze all layers in the demo drawings, each ended with End, the default script.
keys f Return Return Return Return e Return Return
shoot finished-run
keys space
