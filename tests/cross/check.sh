# shellcheck shell=bash
# check LABEL EXPECTED_FILE EXPECTED_STATUS SED_SCRIPT COMMAND...
#
# Runs COMMAND and compares what it prints with $expected/EXPECTED_FILE
# (after SED_SCRIPT) and its exit status with EXPECTED_STATUS ("nonzero"
# accepts any failing status). Prints "ok" or "FAIL" with the diff and the
# program's stderr, and counts the failures in $failures. Sourced by
# tests/cross/run.sh and tests/sweep/run.sh.
check() {
  local label=$1 file=$2 want=$3 script=$4
  shift 4
  local got status
  got=$(mktemp)
  status=0
  "$@" >"$got" 2>"$got.err" || status=$?
  local ok=1
  # shellcheck disable=SC2154 # $expected is set by the script that sources this
  if ! diff -u --label "expected/$file" --label "$label" <(sed "$script" "$expected/$file") "$got" >"$got.diff"; then
    ok=0
  fi
  if [ "$want" = nonzero ] && [ "$status" = 0 ] || { [ "$want" != nonzero ] && [ "$status" != "$want" ]; }; then
    ok=0
    echo "exit status $status, expected $want" >>"$got.diff"
  fi
  if [ $ok = 1 ]; then
    echo "ok    $label"
  else
    failures=$((failures + 1))
    echo "FAIL  $label"
    cat "$got.diff"
    if [ -s "$got.err" ]; then
      echo "--- stderr"
      cat "$got.err"
    fi
  fi
  rm -f "$got" "$got.err" "$got.diff"
}
