#!/usr/bin/env bash
# Builds the user crates of this workspace for other targets with Debian's
# rustc 1.63 and cargo, runs the programs and compares what they print and
# their exit status with expected/:
#
#   aarch64-unknown-linux-gnu, s390x-unknown-linux-gnu, i686-unknown-linux-gnu
#       under qemu-user, with the cross gcc as linker
#   x86_64-pc-windows-gnu
#       under Wine, linked by mingw-w64; also a DLL loaded and released by a
#       small C host, and a C control for the C runtime's own exit handlers
#
# The welm proc-macro crate is built for the host, as always. Installs what
# it needs with apt-get (so it needs root) unless everything is present
# already; build output goes to target/cross (CARGO_TARGET_DIR overrides).
# Exits non-zero after printing a diff for every mismatch.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${CARGO_TARGET_DIR:-$root/target/cross}
mkdir -p "$out"
out=$(cd "$out" && pwd)

rustc=/usr/bin/rustc
cargo=/usr/bin/cargo
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

# triple, Debian architecture (or "-": std comes from an ordinary package),
# linker, runner, the bytes of 0x01020304 in memory, bytes per pointer.
# i386 runs under qemu too, like the others: running it on the host's kernel
# needs libc6-i386 at exactly the host libc6's version.
targets=(
  "aarch64-unknown-linux-gnu arm64 aarch64-linux-gnu-gcc qemu-aarch64:-L:/usr/aarch64-linux-gnu [4,_3,_2,_1] 8"
  "s390x-unknown-linux-gnu s390x s390x-linux-gnu-gcc qemu-s390x:-L:/usr/s390x-linux-gnu [1,_2,_3,_4] 8"
  "i686-unknown-linux-gnu i386 i686-linux-gnu-gcc qemu-i386:-L:/usr/i686-linux-gnu [4,_3,_2,_1] 4"
  "x86_64-pc-windows-gnu - x86_64-w64-mingw32-gcc $wine [4,_3,_2,_1] 8"
)
packages=(rustc cargo qemu-user
  gcc-aarch64-linux-gnu gcc-s390x-linux-gnu gcc-i686-linux-gnu
  libc6-dev-arm64-cross libc6-dev-s390x-cross libc6-dev-i386-cross
  libstd-rust-dev-windows gcc-mingw-w64-x86-64 wine64)

# --- Packages -------------------------------------------------------------
# The target's standard library must be the exact build of the host's rustc:
# for Windows Debian ships it as an amd64 package, for the other Linux
# architectures it is unpacked into a sysroot of its own under $out.
# shellcheck source=../common/setup.sh
. "$root/tests/common/setup.sh"
install_missing "${packages[@]}"
for t in "${targets[@]}"; do
  read -r _ arch _ <<<"$t"
  [ "$arch" = - ] || old_std_sysroot "$out" "$arch"
done

# --- Build ----------------------------------------------------------------
# All targets in one cargo invocation. A Cargo.lock written by a newer cargo
# cannot be read by 1.65's; the workspace has no registry dependencies, so
# the lock file is simply made afresh.
rm -f "$here/Cargo.lock"
build=(build --quiet -p app -p plugin)
for t in "${targets[@]}"; do
  read -r triple arch linker _ <<<"$t"
  build+=(--target "$triple")
  var=$(echo "$triple" | tr a-z- A-Z_)
  export "CARGO_TARGET_${var}_LINKER=$linker"
  if [ "$arch" != - ]; then
    # Target rustflags reach only the target's crates; the proc-macro crate
    # and build scripts still use the host's standard library.
    export "CARGO_TARGET_${var}_RUSTFLAGS=--sysroot $out/sysroot/$arch/usr"
  fi
done
start=$SECONDS
# RUSTFLAGS, even empty, would take the place of the per-target rustflags.
(cd "$here" && env -u RUSTFLAGS -u CARGO_ENCODED_RUSTFLAGS RUSTC=$rustc RUSTDOC=/usr/bin/rustdoc \
  CARGO_TARGET_DIR="$out" "$cargo" "${build[@]}")
echo "cross: built ${#targets[@]} targets in $((SECONDS - start)) s"

win=$out/x86_64-pc-windows-gnu/debug
for c in host control; do
  x86_64-w64-mingw32-gcc -std=c11 -O1 -Wall -Wextra -Werror -o "$win/$c.exe" "$here/windows/$c.c"
done

# --- Run ------------------------------------------------------------------
export WINEPREFIX=$out/wine WINEDEBUG=-all
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  # Wine's first start creates the prefix and takes several seconds.
  "$wine" wineboot --init >/dev/null 2>&1
fi

failures=0
# shellcheck disable=SC2034 # read by check.sh
expected=$here/expected
# shellcheck source=check.sh
. "$here/check.sh"

for t in "${targets[@]}"; do
  read -r triple arch linker runner order pointer <<<"$t"
  runner=${runner//:/ }
  order=${order//_/ }
  dir=$out/$triple/debug
  script="s/@ORDER@/$order/; s/@POINTER@/$pointer/"
  case $triple in
    *windows*) os=windows exe=.exe ;;
    *) os=linux exe= ;;
  esac
  # shellcheck disable=SC2086 # the runner is a command line
  check "$triple: app" app.stdout 0 "$script" $runner "$dir/app$exe"
  # shellcheck disable=SC2086
  check "$triple: app exit" "app-exit.$os.stdout" 3 "$script" $runner "$dir/app$exe" exit
  # shellcheck disable=SC2086
  check "$triple: order" order.stdout 0 "" $runner "$dir/order$exe"
  if [ $os = windows ]; then
    check "$triple: constructor_print" constructor_print.windows-1.63.stdout nonzero "" "$wine" "$dir/constructor_print.exe"
    for mode in return exit ExitProcess; do
      status=3
      [ $mode = return ] && status=0
      check "$triple: control $mode" "control-$mode.stdout" $status "" "$wine" "$dir/control.exe" $mode
    done
    for mode in cycle exit ExitProcess; do
      status=0
      [ $mode = ExitProcess ] && status=3
      check "$triple: host $mode" "host-$mode.stdout" $status "" "$wine" "$dir/host.exe" $mode
    done
  else
    # shellcheck disable=SC2086
    check "$triple: constructor_print" constructor_print.stdout 0 "" $runner "$dir/constructor_print"
  fi
done
"$wineserver" -k 2>/dev/null || true

if [ $failures -gt 0 ]; then
  echo "cross: $failures mismatch(es)"
  exit 1
fi
echo "cross: all programs printed what was expected"
