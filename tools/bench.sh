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
MIRVADEX_BINARY=build/bench/src/mirvadex build/bench/bench/whole_program_bench
