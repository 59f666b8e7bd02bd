#!/usr/bin/env bash
# objects.sh TARGET OBJECT...
#
# Reads back the objects of no_std.rs compiled for TARGET (run.sh's objects
# stage) and prints "ok" or "FAIL <why>". no_std.rs has four registrations
# (two #[welm] functions, one #[welm] static, one #[zarn] function), so the
# constructor section must hold exactly four pointers, each with one
# relocation, and have the type the loader looks for:
#
#   ELF      .init_array, SHT_INIT_ARRAY; every registered function lies in
#            .text.startup and the one exit function in .text.exit
#   Mach-O   __DATA,__mod_init_func, S_MOD_INIT_FUNC_POINTERS
#   COFF     .CRT$XCU, read-only data
set -euo pipefail
target=$1
shift
pointers=4
bytes=$((pointers * 8))

fail() {
  echo "FAIL $target: $*"
  exit 0
}

sections=$(llvm-readobj-14 --sections "$@")
relocations=$(llvm-readobj-14 --relocations "$@")

# The fields of every section called NAME, one line per section: the values
# of the readobj keys given, in order.
fields_of() {
  local name=$1
  shift
  echo "$sections" | awk -v name="$name" -v keys="$*" '
    /^  Section \{/ { inside = 1; n = ""; split("", v) }
    inside && $1 == "Name:" { n = $2 }
    inside && $1 ~ /:$/ { k = substr($1, 1, length($1) - 1); if (!(k in v)) v[k] = $2 }
    inside && /^  \}/ {
      inside = 0
      if (n == name) { c = split(keys, ks, " "); line = ""; for (i = 1; i <= c; i++) line = line v[ks[i]] " "; print line }
    }'
}

# The symbols that the relocations of the sections named NAME refer to
# (in ELF, of the .rel/.rela sections beside it).
relocated_in() {
  echo "$relocations" | awk -v name="$1" '
    /^  Section \(/ { inside = ($3 == name || $3 == ".rel" name || $3 == ".rela" name) }
    /^  \}/ { inside = 0 }
    inside && $1 ~ /^0x/ { print $3 }'
}

case $target in
  *-linux-* | *-linux)
    types=$(fields_of .init_array Type Size | sort | uniq -c)
    sizes=0
    for size in $(fields_of .init_array Size); do sizes=$((sizes + size)); done
    if [ -z "$types" ]; then fail "no .init_array section"; fi
    if echo "$types" | grep -qv 'SHT_INIT_ARRAY'; then fail ".init_array sections of another type: $types"; fi
    if [ "$sizes" != $bytes ]; then fail ".init_array holds $sizes bytes, expected $bytes"; fi
    registered=$(relocated_in .init_array)
    if [ "$(echo "$registered" | grep -c .)" != $pointers ]; then
      fail "$(echo "$registered" | grep -c .) relocations in .init_array, expected $pointers"
    fi
    # objdump's symbol table: address, flags, section, size, name.
    symbols=$(llvm-objdump-14 -t "$@")
    for s in $registered; do
      section=$(echo "$symbols" | awk -v s="$s" '$NF == s && / F / { print $(NF - 2) }' | head -1)
      if [ "$section" != .text.startup ]; then fail "the registered $s is in ${section:-no section}"; fi
    done
    exits=$(echo "$symbols" | awk '/ F / && $(NF - 2) == ".text.exit"' | grep -c . || true)
    if [ "$exits" != 1 ]; then fail "$exits functions in .text.exit, expected the exit function alone"; fi
    ;;
  *-apple-*)
    found=$(fields_of __mod_init_func Segment Type Size RelocationCount)
    if [ "$found" != "__DATA ModInitFuncPointers 0x20 4 " ]; then
      fail "__mod_init_func (segment, type, size, relocations): ${found:-none}, expected __DATA ModInitFuncPointers 0x20 4"
    fi
    ;;
  *-windows-*)
    found=$(fields_of '.CRT$XCU' RawDataSize RelocationCount | awk '{ b += $1; r += $2 } END { print b + 0, r + 0 }')
    if [ "$found" != "$bytes $pointers" ]; then
      fail ".CRT\$XCU holds (bytes, relocations) $found, expected $bytes $pointers"
    fi
    if echo "$sections" | awk '/Name: \.CRT\$XCU/ { s = 1 } s && /IMAGE_SCN_MEM_WRITE/ { w = 1 } s && /^  \}/ { s = 0 } END { exit !w }'; then
      fail ".CRT\$XCU is writable"
    fi
    ;;
  *) fail "no object format known for this target" ;;
esac
echo ok
