#!/usr/bin/env bash
# Constructors in WebAssembly modules, built with Debian's rustc 1.96 (the
# toolchain of tests/sweep/run.sh, unpacked into the same prefix) and
# wasm-ld 22, run under node:
#
#   module.rs   for wasm32-unknown-unknown and wasm32v1-none, debug and
#               release, under node's WebAssembly API: run.cjs must print
#               expected.stdout (every constructor once, before the first
#               export's code, by priority; the static's value)
#   zarn.rs     for the same targets: must stop with the #[zarn] refusal and
#               nothing else
#   command.rs  a WASI command for wasm32-wasip1, linked with Debian's
#               wasi-libc (from 2022; rustup's target ships its own, this
#               toolchain does not), run under node:wasi by run_wasi.cjs:
#               command.stdout, and command-exit.stdout with argument `exit`
#
#   tests/wasm/run.sh
#
# Installs what it needs with apt-get (so it needs root) unless it is there;
# build output goes to target/wasm (CARGO_TARGET_DIR/wasm overrides).
# RUSTC_BOOTSTRAP=1 is for -Zbuild-std here only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${CARGO_TARGET_DIR:-$root/target}/wasm
mkdir -p "$out"
out=$(cd "$out" && pwd)
prefix=${CARGO_TARGET_DIR:-$root/target}/sweep/toolchain
wasm_ld=/usr/lib/llvm-22/bin/wasm-ld

packages=(libllvm22 rust-web-src lld-22 nodejs wasi-libc)
missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The same prefix as the sweep's.
# shellcheck source=../sweep/toolchain.sh
. "$root/tests/sweep/toolchain.sh"
export LD_LIBRARY_PATH=$prefix/usr/lib/x86_64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export RUSTC_BOOTSTRAP=1 RUSTC=$prefix/usr/bin/rustc CARGO_HOME=$out/cargo-home
unset RUSTFLAGS CARGO_ENCODED_RUSTFLAGS RUSTC_WRAPPER RUSTUP_TOOLCHAIN CARGO_BUILD_TARGET
modern_toolchain "$prefix" "$out/debs"

# The two crates, in a workspace of their own.
mkdir -p "$out/crates/module" "$out/crates/zarn" "$out/crates/command"
cat >"$out/crates/Cargo.toml" <<EOT
[workspace]
members = ["module", "zarn", "command"]
resolver = "2"

[profile.dev]
panic = "abort"

[profile.release]
panic = "abort"
EOT
for crate in module zarn; do
  cat >"$out/crates/$crate/Cargo.toml" <<EOT
[package]
name = "$crate"
version = "0.0.0"
edition = "2021"
publish = false

[lib]
path = "$here/$crate.rs"
crate-type = ["cdylib"]

[dependencies]
welm = { path = "$root" }
EOT
done
cat >"$out/crates/command/Cargo.toml" <<EOT
[package]
name = "command"
version = "0.0.0"
edition = "2021"
publish = false

[[bin]]
name = "command"
path = "$here/command.rs"

[dependencies]
welm = { path = "$root" }
EOT

failures=0
for target in wasm32-unknown-unknown wasm32v1-none; do
  var=$(echo "$target" | tr a-z- A-Z_)
  for profile in dev release; do
    log=$out/$target-$profile.log
    dir=debug
    [ $profile = release ] && dir=release
    if ! (cd "$out/crates" && env "CARGO_TARGET_${var}_LINKER=$wasm_ld" "$prefix/usr/bin/cargo" build -q \
      -Zbuild-std=core -p module --target "$target" --profile $profile --target-dir "$out/build" \
      -j 2) >"$log" 2>&1; then
      echo "FAIL  $target $profile: module.rs did not build"
      sed 's/^/      /' "$log" | head -20
      failures=$((failures + 1))
      continue
    fi
    actual=$(node "$here/run.cjs" "$out/build/$target/$dir/module.wasm" 2>&1) || true
    if [ "$actual" = "$(cat "$here/expected.stdout")" ]; then
      echo "ok    $target $profile: module.rs"
    else
      echo "FAIL  $target $profile: module.rs printed something else"
      diff -u "$here/expected.stdout" <(echo "$actual") | sed 's/^/      /' || true
      failures=$((failures + 1))
    fi
  done
  log=$out/$target-zarn.log
  status=0
  (cd "$out/crates" && env "CARGO_TARGET_${var}_LINKER=$wasm_ld" "$prefix/usr/bin/cargo" build -q \
    -Zbuild-std=core -p zarn --target "$target" --target-dir "$out/build" -j 2 --color never) >"$log" 2>&1 ||
    status=$?
  errors=$(grep -E '^error' "$log" | grep -v '^error: could not compile `zarn`' || true)
  want='error: #[zarn] is not supported on WebAssembly without WASI: the module has no process exit to run exit functions at'
  if [ $status != 0 ] && [ "$errors" = "$want" ]; then
    echo "ok    $target: zarn.rs refused"
  else
    echo "FAIL  $target: zarn.rs: expected only the refusal, got:"
    sed 's/^/      /' "$log" | head -20
    failures=$((failures + 1))
  fi
done
# WASI: Debian's wasi-libc in place of a self-contained one.
wasi_libc=/usr/lib/wasm32-wasi
log=$out/wasm32-wasip1.log
if ! (cd "$out/crates" && env CARGO_TARGET_WASM32_WASIP1_LINKER=$wasm_ld \
  CARGO_TARGET_WASM32_WASIP1_RUSTFLAGS="-C link-self-contained=no -L $wasi_libc -C link-arg=$wasi_libc/crt1-command.o" \
  "$prefix/usr/bin/cargo" build -q -Zbuild-std=std,panic_abort -p command --target wasm32-wasip1 \
  --target-dir "$out/build" -j 2) >"$log" 2>&1; then
  echo "FAIL  wasm32-wasip1: command.rs did not build"
  sed 's/^/      /' "$log" | head -20
  failures=$((failures + 1))
else
  for mode in "" exit; do
    expected=$here/command${mode:+-$mode}.stdout
    actual=$(node --no-warnings "$here/run_wasi.cjs" "$out/build/wasm32-wasip1/debug/command.wasm" $mode 2>&1) || true
    if [ "$actual" = "$(cat "$expected")" ]; then
      echo "ok    wasm32-wasip1: command.rs ${mode:-returns}"
    else
      echo "FAIL  wasm32-wasip1: command.rs ${mode:-returns} printed something else"
      diff -u "$expected" <(echo "$actual") | sed 's/^/      /' || true
      failures=$((failures + 1))
    fi
  done
fi

if [ $failures -gt 0 ]; then
  echo "wasm: $failures failure(s)"
  exit 1
fi
echo "wasm: all modules ran as expected"
