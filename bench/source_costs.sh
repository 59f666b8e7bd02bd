#!/usr/bin/env bash
# Measures what each of the core's sources costs to compile on its own and
# writes core/source_costs.txt, which the build script groups the sources
# into translation units by (build/units.rs). A count is the instructions
# of g++'s compiler proper under cachegrind with the shipped flags
# (core/build_flags.txt), in millions: it does not move with the machine's
# load. The `headers` line is a unit that includes every header of the core
# and nothing else: what each unit pays before its own code.
#
# Usage: bench/source_costs.sh [--check]
#   --check   print the new counts beside the file's without writing it
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=${CXX:-g++}
read -r -a flags <<<"$(sed -n 's/^gnu //p' core/build_flags.txt) $(sed -n 's/^gnu-last //p' core/build_flags.txt)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instructions of the compiler proper (cc1plus) compiling $1, in millions.
count() {
  local out=$work/$(echo "$1" | tr / _)
  mkdir -p "$out"
  valgrind --tool=cachegrind --cache-sim=no --trace-children=yes --cachegrind-out-file="$out/cg.%p" \
    "$compiler" "${flags[@]}" -Icore -c "$1" -o /dev/null 2>/dev/null
  local total=0
  for file in "$out"/cg.*; do
    if grep -q '^cmd:.*cc1plus' "$file"; then
      total=$((total + $(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$file")))
    fi
  done
  echo "$((total / 1000000))"
}
export -f count
export compiler work
export FLAGS_LINE="${flags[*]}"

headers=$work/headers.cpp
find core -name '*.h' | LC_ALL=C sort | sed 's|^core/\(.*\)|#include "\1"|' >"$headers"
sources=$(find core -name '*.cpp' | LC_ALL=C sort)

table=$work/source_costs.txt
{
  echo "# What each source of the core costs to compile alone (millions of"
  echo "# instructions of g++ -Og, bench/source_costs.sh writes this file); the"
  echo "# build script groups the sources into units by these counts, \`headers\`"
  echo "# being what a unit pays for the core's headers before its own code. A"
  echo "# source missing here counts as the costliest one listed; the crate's"
  echo "# tests fail until the table lists every source."
  echo "headers $(count "$headers")"
  for source in $sources; do
    echo "${source#core/} $(count "$source")" &
    while [ "$(jobs -r | wc -l)" -ge "${WELM_JOBS:-8}" ]; do sleep 0.2; done
  done | LC_ALL=C sort
  wait
} >"$table"
if [ "${1:-}" = --check ]; then
  diff core/source_costs.txt "$table" || true
else
  cp "$table" core/source_costs.txt
fi
