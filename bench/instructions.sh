#!/usr/bin/env bash
# Instructions of a clean debug `cargo build`, step by step, for a small
# user crate of welm (both macros) and, built the same way, for a user
# crate of a bare proc-macro crate (two attribute macros that return their
# input: the floor of any proc macro).
#
# Every process of the build runs under
# `valgrind --tool=cachegrind --cache-sim=no --trace-children=yes`, whose
# counts do not move with the machine's load the way wall times do. The
# real cargo and rustc of the default toolchain are run (rustup's proxies
# would be processes of their own). Each process is put in a step by its
# command line:
#
#   build script compile   rustc compiling build/main.rs
#   build script run       the build script and every process it starts;
#                          each C++ compiler proper is also listed alone
#   lib                    rustc compiling src/lib.rs
#   user crate             rustc compiling the user's crate
#   linking                the linkers rustc starts
#   cargo                  cargo itself and the queries it makes of rustc
#
# Usage: bench/instructions.sh [--jobs N] [--cpus LIST] [--workdir DIR]
#   --jobs N     cargo's -j (default: every CPU)
#   --cpus LIST  runs the builds under `taskset -c LIST`
#   --workdir    where the crates, targets and counts go (default: a new
#                temporary directory, removed at the end)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
cpus=
work=
while [ $# -gt 0 ]; do
    case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --workdir) work=$2; shift 2 ;;
    *) echo "usage: $0 [--jobs N] [--cpus LIST] [--workdir DIR]" >&2; exit 64 ;;
    esac
done
if [ -z "$work" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
sysroot=$(rustc --print sysroot)
cargo=$sysroot/bin/cargo
rustc=$sysroot/bin/rustc

# A crate in $1 named $2: its manifest, with a dependency on $3 at $4 when given.
manifest() {
    {
        printf '[package]\nname = "%s"\nversion = "0.0.0"\nedition = "2021"\n\n' "$2"
        if [ -n "${3:-}" ]; then printf '[dependencies]\n%s = { path = "%s" }\n\n' "$3" "$4"; fi
        printf '[workspace]\n'
    } >"$1/Cargo.toml"
}

mkdir -p "$work/user/src" "$work/bare/src" "$work/bare-user/src"
manifest "$work/user" user welm "$repo"
manifest "$work/bare" bare
printf '\n[lib]\nproc-macro = true\n' >>"$work/bare/Cargo.toml"
manifest "$work/bare-user" bare-user bare "$work/bare"
user_main='use MACROS::{welm, zarn};

#[welm]
fn start() {
    println!("start");
}

#[welm]
static VALUE: u32 = 7;

#[zarn]
fn stop() {
    println!("stop");
}

fn main() {
    println!("{}", *VALUE);
}
'
printf '%s' "${user_main//MACROS/welm}" >"$work/user/src/main.rs"
# The bare macros return the static as it is, which is read plainly.
bare_main=${user_main//MACROS/bare}
printf '%s' "${bare_main//\*VALUE/VALUE}" >"$work/bare-user/src/main.rs"
cat >"$work/bare/src/lib.rs" <<'EOF'
extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn welm(_arguments: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro_attribute]
pub fn zarn(_arguments: TokenStream, item: TokenStream) -> TokenStream {
    item
}
EOF

# Builds the crate in $1 under cachegrind, its counts into $work/counts-$2.
counted_build() {
    local counts=$work/counts-$2 target=$work/target-$2
    rm -rf "$counts" "$target"
    mkdir -p "$counts"
    local pin=()
    if [ -n "$cpus" ]; then pin=(taskset -c "$cpus"); fi
    if ! (cd "$1" && CARGO_TARGET_DIR=$target RUSTC=$rustc CARGO_INCREMENTAL=0 LC_ALL=C \
        "${pin[@]}" valgrind --tool=cachegrind --cache-sim=no --trace-children=yes \
        --cachegrind-out-file="$counts/cg.%p" "$cargo" build --offline --quiet -j"$jobs" \
        >"$work/log-$2" 2>&1); then
        echo "instructions: the build of $1 failed:" >&2
        tail -40 "$work/log-$2" >&2
        exit 1
    fi
}

# One line per process: step, instructions, and the unit of a C++ compiler.
classify() {
    awk '
        FNR == 1 { command = "" }
        /^cmd:/ { command = substr($0, 6) }
        /^summary:/ {
            n = split(command, words, " ")
            program = words[1]; sub(/.*\//, "", program)
            if (command ~ /--crate-name build_script_/) step = "build-script-compile"
            else if (program == "rustc" && command ~ /--crate-name (welm|bare) /) step = "lib"
            else if (program == "rustc" && command ~ /--crate-name (user|bare_user) /) step = "user-crate"
            else if (program == "rustc" || program == "cargo") step = "cargo"
            else if (program ~ /^(rust-lld|ld|ld\..*|collect2|cc)$/) step = "linking"
            else step = "build-script-run"
            unit = "-"
            if (step == "build-script-run" && program ~ /^(cc1plus|clang.*)$/) {
                for (i = 1; i <= n; i++) if (words[i] ~ /\/[^\/]*\.cpp$/) { unit = words[i]; sub(/.*\//, "", unit); break }
            }
            print step, $2, unit
        }' "$1"/cg.*
}

giga() { awk -v n="$1" 'BEGIN { printf "%.2f G", n / 1e9 }'; }

counted_build "$work/user" welm
counted_build "$work/bare-user" bare
classify "$work/counts-welm" >"$work/steps-welm"
classify "$work/counts-bare" >"$work/steps-bare"

sum() { awk -v step="$2" '$1 == step || step == "total" { n += $2 } END { print n + 0 }' "$1"; }

echo "clean debug build, -j$jobs${cpus:+, CPUs $cpus}"
printf '%-22s %10s %10s\n' step welm bare
for step in build-script-compile build-script-run lib user-crate linking cargo total; do
    printf '%-22s %10s %10s\n' "${step//-/ }" "$(giga "$(sum "$work/steps-welm" $step)")" \
        "$(giga "$(sum "$work/steps-bare" $step)")"
done
welm_total=$(sum "$work/steps-welm" total)
bare_total=$(sum "$work/steps-bare" total)
awk -v a="$welm_total" -v b="$bare_total" 'BEGIN { printf "welm / bare: %.2f\n", a / b }'
echo "C++ compiler processes of the build script's run:"
awk '$3 != "-" { printf "  %6.2f G  %s\n", $2 / 1e9, $3 }' "$work/steps-welm" | sort -rn
