#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for a bounded
# time on a scratch copy of its corpus, so that the kept corpus is not grown
# by the run. FUZZ_SECONDS sets the time for each target (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in build/fuzz/tests/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$scratch/$name"
  [[ -d tests/fuzz/corpus/$name ]] && cp -r "tests/fuzz/corpus/$name/." "$scratch/$name/"
  echo "=== fuzz $name (${seconds}s) ==="
  if ! (cd "$scratch" && "$OLDPWD/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$scratch/$name-" "$scratch/$name" 2>"$scratch/$name.log"); then
    tail -40 "$scratch/$name.log"
    mkdir -p "build/fuzz/crashes"
    cp "$scratch/$name"-* build/fuzz/crashes/ 2>/dev/null || true
    echo "fuzz target $name failed; crashing input kept under build/fuzz/crashes" >&2
    status=1
  else
    grep -E '^(#[0-9]+ *DONE|Done)' "$scratch/$name.log" | tail -1 || true
  fi
done
exit "$status"
