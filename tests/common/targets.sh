#!/bin/sh
# The rows of core/blocks/targets.def, one line each, its fields in the
# order of WELM_TARGET separated by tabs, without quotes, an empty field as
# "-":
#
#   Os	linux	.init_array	.init_array.	Atexit	StartupAndExit	Posix	Once
#
#   tests/common/targets.sh [ROOT]
#
# ROOT is the repository (default: two folders up from this script). The
# one reader of the table for the tests (tests/compat.rs, tests/sweep/run.sh).
root=${1:-$(dirname "$0")/../..}
awk '
  /^WELM_TARGET\(/ {
    row = $0
    sub(/^WELM_TARGET\(/, "", row)
    if (sub(/\)$/, "", row) != 1) { print "targets.def: odd row: " $0 > "/dev/stderr"; bad = 1; exit 1 }
    n = split(row, fields, ", ")
    if (n != 8) { print "targets.def: " n " fields in: " $0 > "/dev/stderr"; bad = 1; exit 1 }
    line = ""
    for (i = 1; i <= n; i++) {
      f = fields[i]
      gsub(/"/, "", f)
      if (f == "") f = "-"
      line = line (i > 1 ? "\t" : "") f
    }
    print line
    rows++
  }
  END { if (!bad && rows == 0) { print "targets.def: no rows" > "/dev/stderr"; exit 1 } }
' "$root/core/blocks/targets.def"
