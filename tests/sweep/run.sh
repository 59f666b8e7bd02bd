#!/usr/bin/env bash
# The target sweep with a modern compiler: Debian's rustc 1.96 (the
# `rustc-web` packages, unpacked into a private prefix, never installed) and
# the standard library's sources (`rust-web-src`), so that cargo's
# -Zbuild-std can build core or std for any target rustc knows.
#
#   tests/sweep/run.sh [--ci | --all] [--jobs N] [--only STAGE,...]
#
# Stages, all run by default:
#
#   check    For every target the unsupported-target guard admits (the
#            target_os values and cfg words of core/blocks/targets.def,
#            matched against `rustc --print cfg` of each target): no_std.rs
#            type-checked on editions 2015, 2018, 2021 and 2024 with
#            -D warnings (`cargo check -Zbuild-std=core`), and std.rs the
#            same way (-Zbuild-std) where the target has a standard library.
#            For targets outside the guard: the only errors are the guard's
#            own message, once per macro use.
#   objects  no_std.rs compiled for one target of each object format, the
#            objects read back with llvm-readobj/llvm-objdump: the
#            registrations are the constructor section's only contents and
#            that section has the type the loader looks for; on Linux the
#            registered functions are in .text.startup and the exit
#            function in .text.exit.
#   run      The programs of tests/cross built with the modern standard
#            library for Linux on six architectures (run under qemu-user)
#            and for Windows GNU (run under Wine), compared with
#            tests/cross/expected as tests/cross/run.sh does for 1.63.
#
# --all checks every target, std.rs on one admitted target with a standard
# library per target_os/target_env pair, and runs every program target.
# --ci (the default) checks a subset sized for a two-CPU machine: enough
# targets to cover every target_os/target_env pair the guard admits, each
# Windows env, both byte orders and every pointer width; a few
# targets outside the guard; std.rs on macOS, Windows MSVC and a BSD (the
# run stage builds std for Linux and Windows GNU); the programs on riscv64
# (not in the 1.63 suite), s390x (big-endian) and Windows GNU.
# Targets run in parallel, --jobs at once (default: the CPU count). A
# target whose core or std does not build with this toolchain (a fault of
# the toolchain, before any of our code is compiled) is reported as such and
# does not fail the sweep.
#
# Installs what it needs with apt-get (so it needs root) unless it is there;
# everything else goes to target/sweep (CARGO_TARGET_DIR/sweep overrides).
# RUSTC_BOOTSTRAP=1 is set for the harness's own commands only: users of the
# crate never need it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${CARGO_TARGET_DIR:-$root/target}/sweep
mkdir -p "$out"
out=$(cd "$out" && pwd)
prefix=$out/toolchain
rustc=$prefix/usr/bin/rustc
cargo=$prefix/usr/bin/cargo
export LD_LIBRARY_PATH=$prefix/usr/lib/x86_64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export RUSTC_BOOTSTRAP=1 RUSTC=$rustc RUSTDOC=$prefix/usr/bin/rustdoc CARGO_HOME=$out/cargo-home
unset RUSTFLAGS CARGO_ENCODED_RUSTFLAGS RUSTC_WRAPPER RUSTUP_TOOLCHAIN CARGO_BUILD_TARGET

# The targets outside the guard that --ci checks: bare metal without
# compare-and-swap, wasm with emscripten (beside the admitted wasm targets)
# and watchOS (beside the admitted Apple systems).
ci_outside=(thumbv6m-none-eabi wasm32-unknown-emscripten aarch64-apple-watchos)

# The std sample and the program targets of --ci.
ci_std=(aarch64-apple-darwin x86_64-pc-windows-msvc x86_64-unknown-freebsd)
ci_run=(riscv64gc-unknown-linux-gnu s390x-unknown-linux-gnu x86_64-pc-windows-gnu)

# The run stage: triple, the prefix of its cross gcc (the linker; for qemu,
# /usr/PREFIX is also the target's library root), the Debian architecture
# of its C library (libc6-dev-ARCH-cross, only a Recommends of the cross
# gcc; - for mingw, which brings its own), the runner (qemu-user or Wine),
# the bytes of 0x01020304 in memory, bytes per pointer.
run_targets=(
  "aarch64-unknown-linux-gnu aarch64-linux-gnu arm64 qemu-aarch64 [4,_3,_2,_1] 8"
  "armv7-unknown-linux-gnueabihf arm-linux-gnueabihf armhf qemu-arm [4,_3,_2,_1] 4"
  "i686-unknown-linux-gnu i686-linux-gnu i386 qemu-i386 [4,_3,_2,_1] 4"
  "riscv64gc-unknown-linux-gnu riscv64-linux-gnu riscv64 qemu-riscv64 [4,_3,_2,_1] 8"
  "powerpc64le-unknown-linux-gnu powerpc64le-linux-gnu ppc64el qemu-ppc64le [4,_3,_2,_1] 8"
  "s390x-unknown-linux-gnu s390x-linux-gnu s390x qemu-s390x [1,_2,_3,_4] 8"
  "x86_64-pc-windows-gnu x86_64-w64-mingw32 - wine [4,_3,_2,_1] 8"
)

# The object stage: one target per object format and registration section.
object_targets=(x86_64-unknown-linux-gnu aarch64-apple-darwin x86_64-pc-windows-msvc x86_64-pc-windows-gnu)

editions=(2015 2018 2021 2024)

# --- Tasks ------------------------------------------------------------------
# `run.sh --task KIND TARGET` is one unit of work, started in parallel by the
# main script below. It writes its log to logs/KIND.TARGET and one line to
# results/KIND.TARGET: "ok", "FAIL <why>" or "toolchain <why>".

# cargo for one target with its own target directory per kind of task, so
# that every edition's crate shares one build of core.
sweep_cargo() {
  local kind=$1 target=$2
  shift 2
  (cd "$out/crates" && "$cargo" "$@" --target "$target" --target-dir "$out/build/$target/$kind" -j 2 \
    --message-format=short --keep-going)
}

# Whether a build failed in a crate that is not ours: core, std or one of
# their dependencies.
toolchain_failed() {
  grep '^error: could not compile `' "$1" | grep -qvE '`(welm|no_std_[0-9]+|std_[0-9]+|app|dependency|plugin)`'
}

# -p arguments for the crates of no_std.rs or std.rs, one per edition.
packages_for() {
  local lib=$1
  local list=()
  for e in "${editions[@]}"; do list+=(-p "${lib}_$e"); done
  echo "${list[@]}"
}

# Every error of the log must be the guard's message, and each edition's
# crate must have stopped at exactly four of them (three #[welm] items, one
# #[zarn] item). Cargo prints a message that several crates share once.
# LLVM's own note on the MIPS-I targets is not a diagnostic of the crate.
guard_only() {
  local log=$1 e welm zarn other
  welm=$(grep -c ': error: #\[welm\] is not supported on the current target$' "$log" || true)
  zarn=$(grep -c ': error: #\[zarn\] is not supported on the current target$' "$log" || true)
  other=$(grep -E '(^|: )(error|warning)(\[|:)' "$log" |
    grep -vE ': error: #\[(welm|zarn)\] is not supported on the current target$' |
    grep -vE '^(error: could not compile `no_std_20[0-9]+` \(lib\) due to 4 previous errors|warning: build failed)' |
    grep -vxF 'warning: MIPS-I support is experimental' || true)
  if [ -n "$other" ]; then
    echo "FAIL other diagnostics than the guard's: $(echo "$other" | head -3 | tr '\n' ' ')"
    return
  fi
  if [ "$welm" != 3 ] || [ "$zarn" != 1 ]; then
    echo "FAIL the guard fired at $welm #[welm] and $zarn #[zarn] items, expected 3 and 1"
    return
  fi
  for e in "${editions[@]}"; do
    if ! grep -q "^error: could not compile \`no_std_$e\` (lib) due to 4 previous errors" "$log"; then
      echo "FAIL edition $e did not stop at the guard's four errors"
      return
    fi
  done
  echo ok
}

task_check() {
  local target=$1 kind=$2 log=$3
  local crates build
  case $kind in
    nostd) crates=$(packages_for no_std) build=core ;;
    std) crates=$(packages_for std) build=std ;;
  esac
  local status=0
  # shellcheck disable=SC2086 # a list of -p arguments
  RUSTFLAGS="-D warnings" sweep_cargo "$kind" "$target" check -Zbuild-std=$build $crates >"$log" 2>&1 || status=$?
  if grep -q "^$target admitted" "$out/targets"; then
    if [ $status = 0 ]; then
      echo ok
    elif toolchain_failed "$log"; then
      echo "toolchain $build does not build for this target"
    else
      echo "FAIL $(grep -E ': error' "$log" | head -2 | tr '\n' ' ')"
    fi
  elif [ $status = 0 ]; then
    echo "FAIL built although the guard should stop it"
  elif toolchain_failed "$log"; then
    echo "toolchain $build does not build for this target"
  else
    guard_only "$log"
  fi
}

# Compiles no_std.rs (edition 2021, one codegen unit) to an rlib and reads
# its objects back with objects.sh.
task_objects() {
  local target=$1 log=$2
  local status=0
  CARGO_INCREMENTAL=0 RUSTFLAGS="-D warnings -C codegen-units=1" \
    sweep_cargo objects "$target" build -Zbuild-std=core -p no_std_2021 >"$log" 2>&1 || status=$?
  if [ $status != 0 ]; then
    echo "FAIL the build failed"
    return
  fi
  local objects=$out/build/$target/objects/members
  rm -rf "$objects"
  mkdir -p "$objects"
  (cd "$objects" && llvm-ar-14 x "$out/build/$target/objects/$target/debug/libno_std_2021.rlib")
  rm -f "$objects"/lib.rmeta
  llvm-readobj-14 --sections --relocations "$objects"/*.o >>"$log" 2>&1
  "$here/objects.sh" "$target" "$objects"/*.o
}

task_run() {
  local target=$1 log=$2
  local line gcc runner order pointer
  for line in "${run_targets[@]}"; do
    [ "${line%% *}" = "$target" ] && break
  done
  read -r _ gcc _ runner order pointer <<<"$line"
  local ws=$out/cross/$target
  # A copy of the workspace, so that its lock file (written by this cargo)
  # never meets the one cargo 1.65 writes for tests/cross/run.sh.
  mkdir -p "$ws"
  cp -r "$root/tests/cross/Cargo.toml" "$root/tests/cross/app" "$root/tests/cross/dependency" "$root/tests/cross/unnamed" \
    "$root/tests/cross/plugin" "$ws/"
  sed -i "s|path = \"../../..\"|path = \"$root\"|" "$ws"/*/Cargo.toml
  local var
  var=$(echo "$target" | tr a-z- A-Z_)
  local crates=(-p app)
  case $target in *windows*) crates+=(-p plugin) ;; esac
  local status=0
  (cd "$ws" && env "CARGO_TARGET_${var}_LINKER=$gcc-gcc" "$cargo" build -Zbuild-std "${crates[@]}" --target "$target" \
    --target-dir "$out/build/$target/run" -j 2 --quiet) >"$log" 2>&1 || status=$?
  if [ $status != 0 ]; then
    echo "FAIL the build failed"
    return
  fi
  local dir=$out/build/$target/run/$target/debug
  # shellcheck disable=SC2034 # read by check.sh
  local expected=$root/tests/cross/expected
  local script="s/@ORDER@/${order//_/ }/; s/@POINTER@/$pointer/"
  local failures=0
  # shellcheck source=../cross/check.sh
  . "$root/tests/cross/check.sh"
  if [ "$runner" = wine ]; then
    local wine=/usr/lib/wine/wine64
    for c in host control; do
      x86_64-w64-mingw32-gcc -std=c11 -O1 -Wall -Wextra -Werror -o "$dir/$c.exe" "$root/tests/cross/windows/$c.c"
    done
    x86_64-w64-mingw32-gcc -std=c11 -O1 -Wall -Wextra -Werror -shared -o "$dir/bcryptprimitives.dll" \
      "$here/windows/bcryptprimitives.c" -ladvapi32
    export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="bcryptprimitives=n"
    if [ ! -d "$WINEPREFIX/drive_c" ]; then
      "$wine" wineboot --init >/dev/null 2>&1
    fi
    check "$target: app" app.stdout 0 "$script" "$wine" "$dir/app.exe"
    check "$target: app exit" app-exit.windows.stdout 3 "$script" "$wine" "$dir/app.exe" exit
    check "$target: constructor_print" constructor_print.stdout 0 "" "$wine" "$dir/constructor_print.exe"
    check "$target: order" order.stdout 0 "" "$wine" "$dir/order.exe"
    for mode in cycle exit ExitProcess; do
      status=0
      [ $mode = ExitProcess ] && status=3
      check "$target: host $mode" "host-$mode.stdout" $status "" "$wine" "$dir/host.exe" $mode
    done
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  else
    local run=("$runner" -L "/usr/$gcc")
    check "$target: app" app.stdout 0 "$script" "${run[@]}" "$dir/app"
    check "$target: app exit" app-exit.linux.stdout 3 "$script" "${run[@]}" "$dir/app" exit
    check "$target: constructor_print" constructor_print.stdout 0 "" "${run[@]}" "$dir/constructor_print"
    check "$target: order" order.stdout 0 "" "${run[@]}" "$dir/order"
  fi >>"$log"
  if [ $failures = 0 ]; then
    echo ok
  else
    echo "FAIL $failures program(s) printed something else (see the log)"
  fi
}

if [ "${1:-}" = --task ]; then
  kind=$2 target=$3
  log=$out/logs/$kind.$target
  case $kind in
    nostd | std) result=$(task_check "$target" "$kind" "$log") ;;
    objects) result=$(task_objects "$target" "$log") ;;
    run) result=$(task_run "$target" "$log") ;;
  esac
  echo "$result" >"$out/results/$kind.$target"
  # A target's build of core or std takes some 100-500 MB: kept for every
  # target, the full sweep fills a disk. The log is kept.
  rm -rf "${out:?}/build/$target/$kind"
  printf '%-8s %-40s %s\n' "$kind" "$target" "$result"
  exit 0
fi

# --- Options ----------------------------------------------------------------
mode=ci
jobs=$(nproc)
stages=check,objects,run
while [ $# -gt 0 ]; do
  case $1 in
    --ci) mode=ci ;;
    --all) mode=all ;;
    --jobs) jobs=$2 && shift ;;
    --only) stages=$2 && shift ;;
    *)
      echo "usage: $0 [--ci | --all] [--jobs N] [--only check,objects,run]" >&2
      exit 64
      ;;
  esac
  shift
done
stage() { [[ ",$stages," == *",$1,"* ]]; }
start=$SECONDS

# --- Packages and the toolchain --------------------------------------------
export DEBIAN_FRONTEND=noninteractive
# The Windows GNU targets' standard library needs the mingw dlltool of its
# architecture even to be checked.
packages=(libllvm22 rust-web-src llvm-14 jq binutils-mingw-w64-i686 binutils-mingw-w64-x86-64)
if stage run; then
  packages+=(qemu-user gcc-mingw-w64-x86-64 wine64)
  for line in "${run_targets[@]}"; do
    read -r t gcc arch _ <<<"$line"
    [ $mode = all ] || [[ " ${ci_run[*]} " == *" $t "* ]] || continue
    [ "$arch" = - ] || packages+=("gcc-$gcc" "libc6-dev-$arch-cross")
  done
fi
missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
apt_get() {
  # Other jobs on the machine may hold the package lock for a while.
  apt-get -o DPkg::Lock::Timeout=600 "$@"
}
if [ ${#missing[@]} -gt 0 ]; then
  apt_get update -qq
  # No recommends: they would add qemu's binfmt registration and 32-bit Wine.
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# shellcheck source=toolchain.sh
. "$here/toolchain.sh"
modern_toolchain "$prefix" "$out/debs"
echo "sweep: $("$rustc" -V), $("$cargo" -V)"

# --- The user crates --------------------------------------------------------
# One crate per library and edition, all built from no_std.rs and std.rs.
mkdir -p "$out/crates"
members=()
for lib in no_std std; do
  for e in "${editions[@]}"; do
    members+=("\"${lib}_$e\"")
    mkdir -p "$out/crates/${lib}_$e"
    cat >"$out/crates/${lib}_$e/Cargo.toml" <<EOF
[package]
name = "${lib}_$e"
version = "0.0.0"
edition = "$e"
publish = false

[lib]
path = "$here/$lib.rs"

[dependencies]
welm = { path = "$root" }
EOF
  done
done
cat >"$out/crates/Cargo.toml" <<EOF
[workspace]
members = [$(
  IFS=,
  echo "${members[*]}"
)]
resolver = "2"
EOF

# --- The targets ------------------------------------------------------------
# One line per target: name, admitted or outside, whether it has std, and
# the cfg values that the subset covers.
# The rows of targets.def: how each is selected, and its target_os or cfg word.
rows=$(sh "$root/tests/common/targets.sh" "$root" | cut -f1,2)
guard_os=$(echo "$rows" | awk -F'\t' '$1 == "Os" { print $2 }')
guard_cfg=$(echo "$rows" | awk -F'\t' '$1 == "Cfg" { print $2 }')
# WasmOs rows: this target_os with target_family "wasm".
guard_wasm=$(echo "$rows" | awk -F'\t' '$1 == "WasmOs" { print $2 }')
"$rustc" -Zunstable-options --print all-target-specs-json |
  jq -r 'to_entries[] | "\(.key) \(.value.metadata.std // false) \(.value.metadata.tier // 3)"' >"$out/metadata"
describe() {
  local target=$1 cfg os admitted=outside
  # A target whose LLVM backend this build lacks makes rustc panic.
  if ! cfg=$(cd "$out" && RUST_BACKTRACE=0 "$rustc" --print cfg --target "$target" 2>/dev/null); then
    echo "$target unusable"
    return
  fi
  value() { echo "$cfg" | sed -n "s/^$1=\"\(.*\)\"$/\1/p" | head -1; }
  os=$(value target_os)
  if echo "$guard_os" | grep -qxF "$os"; then admitted=admitted; fi
  for word in $guard_cfg; do
    if echo "$cfg" | grep -qxF "$word"; then admitted=admitted; fi
  done
  if echo "$cfg" | grep -qxF 'target_family="wasm"' && echo "$guard_wasm" | grep -qxF "$os"; then
    admitted=admitted
  fi
  local std tier
  read -r std tier < <(awk -v t="$target" '$1 == t { print $2, $3 }' "$out/metadata")
  echo "$target $admitted std=${std:-false} os=$os env=$(value target_env) abi=$(value target_abi)" \
    "vendor=$(value target_vendor) endian=$(value target_endian) width=$(value target_pointer_width) tier=${tier:-3}"
}
export -f describe
export rustc out guard_os guard_cfg guard_wasm
"$rustc" --print target-list | xargs -P "$jobs" -I{} bash -c 'describe {}' | sort >"$out/targets"
admitted=$(grep -c ' admitted ' "$out/targets")
echo "sweep: $admitted of $(wc -l <"$out/targets") targets admitted by the guard"

# The subset: every tier 1 target, and of the other admitted targets, by
# tier and then by the length of the name (the common ones have the short
# names), each one that covers something not yet covered.
select_ci() {
  awk '$2 == "admitted" { print substr($10, 6), length($1), $0 }' "$out/targets" | sort -k1,1n -k2,2n -k3 |
    cut -d' ' -f3- |
    awk '{
      os = $4; env = $5; abi = $6; vendor = $7; endian = $8; width = $9
      keys[1] = os "/" env; keys[2] = endian; keys[3] = width
      keys[4] = (os == "os=windows") ? "win/" env : ""
      new = 0
      for (i = 1; i <= 4; i++) if (keys[i] != "" && !(keys[i] in seen)) new = 1
      if (new) { for (i = 1; i <= 4; i++) seen[keys[i]] = 1; print $1 }
    }'
}
tasks=()
if stage check; then
  if [ $mode = all ]; then
    check_targets=$(awk '$2 != "unusable" { print $1 }' "$out/targets")
    std_targets=$(awk '$2 == "admitted" && $3 == "std=true" && !(($4 "/" $5) in seen) { seen[$4 "/" $5] = 1; print $1 }' \
      "$out/targets")
  else
    chosen=$(select_ci)
    check_targets="$chosen ${ci_outside[*]}"
    std_targets=${ci_std[*]}
    for t in "${ci_outside[@]}" "${ci_std[@]}"; do
      grep -q "^$t " "$out/targets" || {
        echo "sweep: rustc knows no target $t" >&2
        exit 1
      }
    done
  fi
  for t in $std_targets; do tasks+=("std $t"); done
fi
if stage run; then
  if [ $mode = all ]; then
    for line in "${run_targets[@]}"; do tasks+=("run ${line%% *}"); done
  else
    for t in "${ci_run[@]}"; do tasks+=("run $t"); done
  fi
fi
if stage objects; then
  for t in "${object_targets[@]}"; do tasks+=("objects $t"); done
fi
if stage check; then
  for t in $check_targets; do tasks+=("nostd $t"); done
fi

# --- Run --------------------------------------------------------------------
rm -rf "$out/results" "$out/logs"
mkdir -p "$out/results" "$out/logs"
echo "sweep: ${#tasks[@]} tasks, $jobs at a time"
printf '%s\n' "${tasks[@]}" | xargs -P "$jobs" -L 1 "$0" --task

failed=$(grep -l '^FAIL' "$out/results"/* 2>/dev/null || true)
toolchain=$(grep -l '^toolchain' "$out/results"/* 2>/dev/null || true)
{
  echo "Sweep with $("$rustc" -V), $mode mode, $((SECONDS - start)) s."
  for kind in nostd std objects run; do
    n=$(find "$out/results" -name "$kind.*" | wc -l)
    [ "$n" = 0 ] && continue
    ok=$(grep -lx ok "$out/results/$kind".* | wc -l)
    echo "$kind: $ok of $n ok"
  done
  for t in $(awk '$2 == "unusable" { print $1 }' "$out/targets"); do
    echo "not ours: $t: this rustc cannot describe the target (its LLVM lacks the backend)"
  done
  for f in $toolchain; do echo "not ours: $(basename "$f"): $(cat "$f")"; done
  for f in $failed; do echo "FAILED: $(basename "$f"): $(cat "$f") (log: $out/logs/$(basename "$f"))"; done
} | tee "$out/summary"
[ -z "$failed" ]
