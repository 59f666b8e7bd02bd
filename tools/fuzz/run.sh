#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one
# for SECONDS (default 60) on the seed corpus. Exits non-zero on a finding;
# the input that triggered it is left as build-fuzz/artifacts/TARGET-crash-*
# (or -leak-, -timeout-, -oom-): reproduce with
#   build-fuzz/tools/fuzz/TARGET build-fuzz/artifacts/TARGET-crash-...
#
# Limits: -rss_limit_mb=2048 (an input needing more is a finding), -timeout=10
# (seconds per input), -max_len=16384 (room for nesting far past the parser's
# depth limit while keeping executions fast).
#
# Long runs: FUZZ_JOBS=N runs N worker processes per target (-fork=N), and
# the corpus in build-fuzz/corpus/TARGET/ grows across runs, e.g.
#   FUZZ_JOBS=14 tools/fuzz/run.sh 3600
# runs each target for an hour on 14 cores. With FUZZ_JOBS, a finding stops
# the run as well (-ignore_crashes=0).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
jobs=${FUZZ_JOBS:-1}
build=$root/build-fuzz
cxx=${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++)}

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S "$root" -B "$build" "${gen[@]}" -DWELM_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_bytes fuzz_structure
"$root/tools/fuzz/make_corpus.sh" "$build/seeds"
mkdir -p "$build/artifacts"

status=0
for target in fuzz_bytes fuzz_structure; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=16384
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-")
  if [ "$jobs" -gt 1 ]; then
    args+=(-fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
  fi
  echo "== $target for ${seconds}s ($jobs process(es))"
  if ! (cd "$build" && "$build/tools/fuzz/$target" "${args[@]}" "$corpus" "$build/seeds"); then
    echo "== $target: FINDING, see $build/artifacts/" >&2
    status=1
  fi
done
exit $status
