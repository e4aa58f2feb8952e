#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints every figure beside its goal.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
echo "=== in-process ==="
build/bench/bench/micro_bench --benchmark_counters_tabular=true
echo "=== whole program ==="
# The drawing list at 1,000 to 1,000,000 drawings (MIRVADEX_BENCH_SCALES, a
# comma list, and MIRVADEX_BENCH_REPS narrow it) against find | sort | awk
# and the stat floor, as ratios measured in the same run, also on one core.
MIRVADEX_BINARY=build/bench/src/mirvadex MIRVADEX_STAT_FLOOR=build/bench/bench/stat_floor \
  build/bench/bench/whole_program_bench
echo "=== subfolders ==="
MIRVADEX_BINARY=build/bench/src/mirvadex build/bench/bench/subfolders_bench
echo "=== watch ==="
MIRVADEX_BINARY=build/bench/src/mirvadex build/bench/bench/watch_bench
