#!/bin/sh
# A stand-in for DOS running C:\DUDU of a per-drawing set, for the tests of
# mirvadex --watch: renames the set's markers as the batch file's lines do,
# and for AutoCAD appends " saved" to each drawing after STEP seconds, or
# never returns from a drawing that a line of FOLDER/../HANG.TXT names as its
# script does (c:\acad\projects\PLAN3), as tests/e2e/dos/acad.asm does.
#   dudu.sh FOLDER DRAWINGS [STEP]
# FOLDER is the set's host folder, DRAWINGS the drawings' host directory.
set -u
folder=$1
drawings=$2
step=${3:-0.1}
hang=$folder/../HANG.TXT

printf 'running\r\n' >"$folder/RUNNING.NOW"
for marker in "$folder"/*.RUN; do
  [ -e "$marker" ] && mv "$marker" "${marker%.RUN}.STP"
done
for marker in "$folder"/*.TDO; do
  [ -e "$marker" ] || continue
  base=${marker%.TDO}
  mv "$marker" "$base.RUN"
  drawing=$(sed -n 2p "$base.SCR" | tr -d '\r')
  if [ -f "$hang" ] && tr -d '\r' <"$hang" | grep -qxF "$drawing"; then
    while :; do sleep 1; done
  fi
  sleep "$step"
  printf ' saved\r\n' >>"$drawings/${drawing##*\\}.DWG"
  mv "$base.RUN" "$base.DON"
done
rm -f "$folder/RUNNING.NOW"
