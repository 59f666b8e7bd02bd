#!/usr/bin/env bash
# Builds the fuzz seed corpus in DIR (default build-fuzz/seeds) from the
# project's test inputs: the item of every golden file, each chunk of the
# parser's corpus, each top-level item of the run and fail programs (with the
# #[welm] / #[zarn] line that would have invoked the macro taken off), and
# the committed seeds in tools/fuzz/seeds/. Every seed is one file of Rust text.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build-fuzz/seeds}
rm -rf "$out"
mkdir -p "$out"

# Golden files: the lines between the header line and "==== tokens".
for f in "$root"/tools/tests/testdata/golden/*.txt; do
  [ -e "$f" ] || continue
  awk 'NR > 1 && /^==== tokens$/ { exit } NR > 1 { print }' "$f" >"$out/golden-$(basename "$f" .txt).rs"
done

# Splits a Rust file into chunks. mode "corpus": a chunk starts at each
# `// ---- ` line. mode "items": a chunk ends at a blank line outside any
# braces. Lines holding only the macro attribute are dropped.
split_file() {
  local mode=$1 file=$2 prefix=$3
  awk -v mode="$mode" -v prefix="$prefix" '
    function flush() {
      if (chunk != "") { n++; file = sprintf("%s-%03d.rs", prefix, n); printf "%s", chunk > file; close(file) }
      chunk = ""
    }
    /^[ \t]*#\[(welm|zarn)(::(welm|zarn))?\][ \t]*$/ { next }
    mode == "corpus" && /^\/\/ ---- / { flush(); next }
    {
      line = $0
      opened = gsub(/\{/, "{", line); closed = gsub(/\}/, "}", line)
      depth += opened - closed
      if (mode == "items" && $0 ~ /^[ \t]*$/ && depth <= 0) { flush(); depth = 0; next }
      chunk = chunk $0 "\n"
    }
    END { flush() }
  ' "$file"
}

if [ -f "$root/tools/tests/testdata/corpus.rs" ]; then
  split_file corpus "$root/tools/tests/testdata/corpus.rs" "$out/corpus"
fi
for dir in run fail; do
  for f in "$root"/tests/$dir/*.rs "$root"/tests/$dir/*/*.rs; do
    [ -e "$f" ] || continue
    name=$(basename "$f" .rs)
    cp "$f" "$out/$dir-$name.rs"
    split_file items "$f" "$out/$dir-$name"
  done
done
cp "$root"/tools/fuzz/seeds/* "$out"/ 2>/dev/null || true
echo "$(ls "$out" | wc -l) seeds in $out"
