#!/usr/bin/env bash
# Compile-time benchmarks through cargo: the user crates (macro, hand-written
# floor, identity macro) and a clean build of the welm crate alone with
# variants of the build script. Builds build-core/welm-expand with CMake if needed
# (WELM_BUILD_DIR picks another build directory). Arguments go to
# bench/crate_bench.py, for example
#   bench/run-crates.sh --runs 9 --only crates
#   bench/run-crates.sh --only clean     # bare proc macro / welm / syn peer, all CPUs and 2
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 bench/crate_bench.py "$@"
