#!/usr/bin/env bash
# What code may do before main and at exit, measured: life.rs tries each
# operation of a fixed list at each place (#[welm] at the default place, at
# priority 101 and 65000, a #[welm] static's initializer, #[zarn], and main),
# one process per cell, on every platform reachable here:
#
#   glibc      x86_64, aarch64, s390x and i686 Linux, with Debian's rustc
#              1.63 and its standard library, and with rustc 1.96 (the
#              toolchain of tests/sweep, std built with -Zbuild-std); run
#              natively or under qemu-user
#   musl       x86_64-unknown-linux-musl, static, rustc 1.96
#   Windows    x86_64-pc-windows-gnu with 1.63 and 1.96, under Wine
#   WASI       wasm32-wasip1 under node:wasi (1.96, Debian's wasi-libc)
#   wasm32     wasm32-unknown-unknown under node's WebAssembly API (1.96)
#   cdylib     life.rs as an x86_64 cdylib (1.96) that loader.c loads
#              with dlopen, calls and unloads
#
# then renders the README's table from the outcomes and fails if the
# README's differs (tests/life/cells.cjs):
#
#   tests/life/run.sh [--bless] [--jobs N]
#
# --bless writes the table into the README instead. Every platform is
# required: what is missing is installed with apt-get (so it needs root),
# and a platform that does not build fails the run. Output goes to
# target/life (CARGO_TARGET_DIR/life overrides); the cells' outputs stay in
# target/life/logs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
base=${CARGO_TARGET_DIR:-$root/target}
mkdir -p "$base/life"
base=$(cd "$base" && pwd)
out=$base/life
bless=
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --bless) bless=--bless ;;
    --jobs) jobs=$2 && shift ;;
    *)
      echo "usage: $0 [--bless] [--jobs N]" >&2
      exit 64
      ;;
  esac
  shift
done
start=$SECONDS
unset RUSTFLAGS CARGO_ENCODED_RUSTFLAGS RUSTC_WRAPPER RUSTUP_TOOLCHAIN CARGO_BUILD_TARGET

# --- Packages and toolchains -----------------------------------------------
# Rust 1.63's target standard libraries in the sysroots of tests/cross
# (target/cross/sysroot), rustc 1.96 in the prefix of tests/sweep
# (target/sweep/toolchain): whichever stage ran first unpacked them.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
wasm_ld=/usr/lib/llvm-22/bin/wasm-ld
wasi_libc=/usr/lib/wasm32-wasi
# shellcheck source=../common/setup.sh
. "$root/tests/common/setup.sh"
install_missing rustc cargo qemu-user libllvm22 rust-web-src lld-22 nodejs wasi-libc clang-14 musl-tools libunwind-14-dev \
  gcc-aarch64-linux-gnu gcc-s390x-linux-gnu gcc-i686-linux-gnu \
  libc6-dev-arm64-cross libc6-dev-s390x-cross libc6-dev-i386-cross \
  libstd-rust-dev-windows gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64
for arch in arm64 s390x i386; do
  old_std_sysroot "$base/cross" "$arch"
done
prefix=$base/sweep/toolchain
# shellcheck source=../sweep/toolchain.sh
. "$root/tests/sweep/toolchain.sh"
CARGO_HOME=$out/cargo-home modern_toolchain "$prefix" "$out/debs"
echo "life: $(/usr/bin/rustc -V) and $(LD_LIBRARY_PATH=$prefix/usr/lib/x86_64-linux-gnu "$prefix/usr/bin/rustc" -V)"

# --- The crates -------------------------------------------------------------
# life.rs as a program and as a cdylib, and the plugin its dlopen operation
# loads; once_lock (OnceLock for the lock operation) where std has it.
mkdir -p "$out/crates/life" "$out/crates/library" "$out/crates/plugin"
cat >"$out/crates/Cargo.toml" <<EOF
[workspace]
members = ["life", "library", "plugin"]
resolver = "2"

# Faster builds of std for six targets: no debug information.
[profile.dev]
debug = false
EOF
manifest() {
  local crate=$1 target=$2
  cat >"$out/crates/$crate/Cargo.toml" <<EOF
[package]
name = "welm-$crate"
version = "0.0.0"
edition = "2021"
publish = false

$target

[dependencies]
welm = { path = "$root" }

[features]
once_lock = []
EOF
}
manifest life "$(printf '[[bin]]\nname = "welm-life"\npath = "%s"' "$here/life.rs")"
manifest library "$(printf '[lib]\nname = "welm_life_library"\npath = "%s"\ncrate-type = ["cdylib"]' "$here/life.rs")"
manifest plugin "$(printf '[lib]\nname = "welm_life_plugin"\npath = "%s"\ncrate-type = ["cdylib"]' "$here/plugin.rs")"

# A program exports welm_life_host_value, which the plugin looks up.
linux_export="-C link-arg=-Wl,--export-dynamic-symbol=welm_life_host_value"
windows_export="-C link-arg=-Wl,--export-all-symbols"
failures=0
built() {
  local label=$1 log=$2
  shift 2
  if "$@" >"$log" 2>&1; then
    echo "life: built $label ($((SECONDS - start)) s)"
  else
    echo "life: FAIL $label did not build:"
    grep -E '^(error|warning: unused)' "$log" | head -20 | sed 's/^/      /'
    echo "      (log: $log)"
    failures=$((failures + 1))
  fi
}

# --- Rust 1.63 --------------------------------------------------------------
old_targets=(x86_64-unknown-linux-gnu aarch64-unknown-linux-gnu s390x-unknown-linux-gnu i686-unknown-linux-gnu
  x86_64-pc-windows-gnu)
old_build=(build --quiet -p welm-life -p welm-plugin)
for t in "${old_targets[@]}"; do
  old_build+=(--target "$t")
  var=$(echo "$t" | tr a-z- A-Z_)
  case $t in
    x86_64-unknown-linux-gnu) linker=cc flags=$linux_export ;;
    aarch64-*) linker=aarch64-linux-gnu-gcc flags="--sysroot $base/cross/sysroot/arm64/usr $linux_export" ;;
    s390x-*) linker=s390x-linux-gnu-gcc flags="--sysroot $base/cross/sysroot/s390x/usr $linux_export" ;;
    i686-*) linker=i686-linux-gnu-gcc flags="--sysroot $base/cross/sysroot/i386/usr $linux_export" ;;
    *windows*) linker=x86_64-w64-mingw32-gcc flags=$windows_export ;;
  esac
  export "CARGO_TARGET_${var}_LINKER=$linker" "CARGO_TARGET_${var}_RUSTFLAGS=$flags"
done
# A lock file written by a newer cargo cannot be read by 1.65's: each
# toolchain builds in a copy of the workspace of its own.
rm -rf "$out/crates-1.63" && cp -r "$out/crates" "$out/crates-1.63" && rm -f "$out/crates-1.63/Cargo.lock"
built "rustc 1.63: ${old_targets[*]}" "$out/build-1.63.log" \
  env -C "$out/crates-1.63" RUSTC=/usr/bin/rustc RUSTDOC=/usr/bin/rustdoc CARGO_TARGET_DIR="$out/build/1.63" \
  /usr/bin/cargo "${old_build[@]}"

# --- Rust 1.96 --------------------------------------------------------------
modern() {
  env -C "$out/crates" LD_LIBRARY_PATH="$prefix/usr/lib/x86_64-linux-gnu" RUSTC_BOOTSTRAP=1 \
    RUSTC="$prefix/usr/bin/rustc" RUSTDOC="$prefix/usr/bin/rustdoc" CARGO_HOME="$out/cargo-home" \
    CARGO_TARGET_DIR="$out/build/1.96" "$prefix/usr/bin/cargo" build --quiet --features once_lock "$@"
}
# std from its sources without its backtrace support (a fifth of the build
# time): panic messages stay, RUST_BACKTRACE is unset for the cells anyway.
unwinding=(-Zbuild-std -Zbuild-std-features=panic-unwind)
aborting=(-Zbuild-std=std,panic_abort -Zbuild-std-features=)
export CARGO_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUSTFLAGS=$linux_export
built "rustc 1.96: x86_64-unknown-linux-gnu" "$out/build-1.96-host.log" \
  modern -p welm-life -p welm-plugin -p welm-library --target x86_64-unknown-linux-gnu
# The other targets with std built from its sources. musl links with
# musl-gcc against musl's own C library and LLVM's unwinder (the toolchain
# ships no self-contained objects; gcc's unwinder needs glibc), which was
# built with glibc's fortified calls: musl_fortify.c stands in for the one it
# makes.
new_targets=(aarch64-unknown-linux-gnu s390x-unknown-linux-gnu i686-unknown-linux-gnu x86_64-unknown-linux-musl
  x86_64-pc-windows-gnu)
for t in aarch64-unknown-linux-gnu s390x-unknown-linux-gnu i686-unknown-linux-gnu; do
  var=$(echo "$t" | tr a-z- A-Z_)
  export "CARGO_TARGET_${var}_RUSTFLAGS=$linux_export"
done
mkdir -p "$out/musl-lib"
ln -sf /usr/lib/llvm-14/lib/libunwind.a "$out/musl-lib/libunwind.a"
musl-gcc -O1 -Wall -Wextra -Werror -c "$here/musl_fortify.c" -o "$out/musl-lib/musl_fortify.o"
export CARGO_TARGET_X86_64_UNKNOWN_LINUX_MUSL_LINKER=musl-gcc
export CARGO_TARGET_X86_64_UNKNOWN_LINUX_MUSL_RUSTFLAGS="-C link-self-contained=no -L $out/musl-lib
  -C link-arg=$out/musl-lib/musl_fortify.o"
new_build=("${unwinding[@]}" -p welm-life)
for t in "${new_targets[@]}"; do new_build+=(--target "$t"); done
built "rustc 1.96: ${new_targets[*]}" "$out/build-1.96-std.log" modern "${new_build[@]}" -j "$jobs"
built "rustc 1.96: plugins" "$out/build-1.96-plugin.log" modern "${unwinding[@]}" -p welm-plugin \
  --target aarch64-unknown-linux-gnu --target s390x-unknown-linux-gnu --target i686-unknown-linux-gnu \
  --target x86_64-pc-windows-gnu -j "$jobs"
export CARGO_TARGET_WASM32_WASIP1_LINKER=$wasm_ld CARGO_TARGET_WASM32_UNKNOWN_UNKNOWN_LINKER=$wasm_ld
clang-14 --target=wasm32-wasi -O1 -Wall -Wextra -Werror -c "$here/wasi_threads.c" -o "$out/wasi_threads.o"
export CARGO_TARGET_WASM32_WASIP1_RUSTFLAGS="-C link-self-contained=no -L $wasi_libc -C link-arg=$wasi_libc/crt1-command.o
  -C link-arg=$out/wasi_threads.o"
built "rustc 1.96: wasm32-wasip1" "$out/build-1.96-wasip1.log" \
  modern "${aborting[@]}" -p welm-life --target wasm32-wasip1 -j "$jobs"
built "rustc 1.96: wasm32-unknown-unknown" "$out/build-1.96-wasm32.log" \
  modern "${aborting[@]}" -p welm-library --target wasm32-unknown-unknown -j "$jobs"
cc -std=c11 -O1 -Wall -Wextra -Werror -o "$out/loader" "$here/loader.c"
x86_64-w64-mingw32-gcc -std=c11 -O1 -Wall -Wextra -Werror -shared \
  -o "$out/build/1.96/x86_64-pc-windows-gnu/debug/bcryptprimitives.dll" \
  "$root/tests/sweep/windows/bcryptprimitives.c" -ladvapi32
[ $failures = 0 ] || exit 1

# --- Run --------------------------------------------------------------------
# One JSON object per platform: label, command line, environment, and the
# cells that cannot be measured there with the word that says why.
platform() {
  local label=$1 env=$2 unavailable=$3
  shift 3
  local command
  command=$(printf '"%s",' "$@")
  echo "{\"label\": \"$label\", \"command\": [${command%,}], \"env\": {$env}, \"unavailable\": {$unavailable}},"
}
dir() { echo "$out/build/$1/$2/debug"; }
plugin() { echo "\"WELM_LIFE_PLUGIN\": \"$(dir "$1" "$2")/libwelm_life_plugin.so\""; }
{
  echo "["
  for version in 1.63 1.96; do
    for line in "x86_64 x86_64-unknown-linux-gnu -" "arm64 aarch64-unknown-linux-gnu aarch64" \
      "s390x s390x-unknown-linux-gnu s390x" "i686 i686-unknown-linux-gnu i386"; do
      read -r label triple qemu <<<"$line"
      case $qemu in
        -) runner=() ;;
        # i686 runs on this kernel, through the cross C library's own
        # loader: under qemu-i386 7.2 a thread that is joined never ends.
        i386) runner=(/usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib) ;;
        *) runner=("qemu-$qemu" -L "/usr/${triple%%-*}-linux-gnu") ;;
      esac
      platform "$label $version" "$(plugin "$version" "$triple")" "" \
        "${runner[@]}" "$(dir "$version" "$triple")/welm-life" one two
    done
  done
  platform musl "" "" "$(dir 1.96 x86_64-unknown-linux-musl)/welm-life" one two
  platform "Windows 1.63" '"WELM_LIFE_PLUGIN": "welm_life_plugin.dll"' "" \
    "$wine" "$(dir 1.63 x86_64-pc-windows-gnu)/welm-life.exe" one two
  platform "Windows 1.96" '"WELM_LIFE_PLUGIN": "welm_life_plugin.dll", "WINEDLLOVERRIDES": "bcryptprimitives=n"' "" \
    "$wine" "$(dir 1.96 x86_64-pc-windows-gnu)/welm-life.exe" one two
  platform WASI "" '"dlopen": "n/a"' node "$here/wasi.cjs" "$(dir 1.96 wasm32-wasip1)/welm-life.wasm" one two
  platform wasm32 "" '"dlopen": "n/a", "zarn": "n/a"' \
    node "$here/wasm.cjs" "$(dir 1.96 wasm32-unknown-unknown)/welm_life_library.wasm"
  platform cdylib "$(plugin 1.96 x86_64-unknown-linux-gnu)" "" \
    "$out/loader" "$(dir 1.96 x86_64-unknown-linux-gnu)/libwelm_life_library.so" one two
} | sed '$ s/,$//' >"$out/platforms.json"
echo "]" >>"$out/platforms.json"
# One wineserver for all the Windows cells (after any left over in this
# prefix), and Wine's services started before them: they would keep the
# first cell's output open. Wine's first start creates the prefix and takes
# several seconds.
export WINEPREFIX=$out/wine WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  "$wine" wineboot --init >/dev/null 2>&1
fi
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null
rm -rf "$out/logs"
status=0
# Twice as many cells as jobs at a time: a cell spends much of its time
# waiting for Wine's server or node's start-up, and one that hangs waits
# out its time limit.
node "$here/cells.cjs" run "$out/platforms.json" "$out/results.tsv" "$out/logs" $((jobs * 2)) || status=$?
"$wineserver" -k 2>/dev/null || true
[ $status = 0 ] || exit $status
echo "life: ran $(wc -l <"$out/results.tsv") cells ($((SECONDS - start)) s)"
node "$here/cells.cjs" table "$out/results.tsv" "$root/README.md" $bless
