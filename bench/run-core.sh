#!/usr/bin/env bash
# Builds the core's Google Benchmark suite in Release mode with -O2 and runs
# it. Extra arguments go to the benchmark binary, for example
#   bench/run-core.sh --benchmark_filter=Expand --benchmark_repetitions=5
# Environment: WELM_BENCH_BUILD_DIR (default build-bench), CXX (compiler),
# WELM_BENCH_OPT (optimization flag, default -O2).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${WELM_BENCH_BUILD_DIR:-build-bench}
opt=${WELM_BENCH_OPT:--O2}
cmake -S . -B "$build" -G Ninja -DWELM_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS_RELEASE=$opt -DNDEBUG" "-DWELM_CORE_FLAGS_AFTER=$opt" >/dev/null
cmake --build "$build" --target welm_core_bench
exec "$build/bench/welm_core_bench" "$@"
