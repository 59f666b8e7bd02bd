#!/usr/bin/env bash
# Instructions per read of a static defined in another crate: a library with
# a `#[welm]` static, a `std::sync::LazyLock` static and a plain static,
# and a binary that reads one of them N times in a loop. Release build;
# instructions counted by callgrind, which gives the same count on a busy
# machine. A read is `*black_box(&*S)`: the reference is made anew on every
# turn (for `#[welm]` and `LazyLock`, the state check) and the value loaded
# through it; the loop alone (`none`, a local) is subtracted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${WELM_BENCH_DIR:-$root/target/bench-static-read}
n=${READS:-1000000}
mkdir -p "$work/lib/src" "$work/app/src"
cat >"$work/lib/Cargo.toml" <<EOF
[package]
name = "read_lib"
version = "0.0.0"
edition = "2021"
[dependencies]
welm = { path = "$root" }
EOF
cat >"$work/app/Cargo.toml" <<EOF
[package]
name = "read_app"
version = "0.0.0"
edition = "2021"
[dependencies]
read_lib = { path = "../lib" }
EOF
cat >"$work/Cargo.toml" <<EOF
[workspace]
members = ["app", "lib"]
resolver = "2"
[profile.release]
debug = 1
EOF
cat >"$work/lib/src/lib.rs" <<EOF
#![allow(non_snake_case, non_upper_case_globals)]
#[welm::welm]
pub static WELM: u64 = 7;
pub static LAZY: std::sync::LazyLock<u64> = std::sync::LazyLock::new(|| 7);
pub static PLAIN: u64 = 7;
EOF
reads='"plain" => read!(n, lib::PLAIN),
        "lazylock" => read!(n, *lib::LAZY),
        "welm" => read!(n, *lib::WELM),'
cat >"$work/app/src/main.rs" <<EOF
use read_lib as lib;
use std::hint::black_box;
macro_rules! read {
    (\$n:expr, \$e:expr) => {{
        let mut sum = 0u64;
        for _ in 0..black_box(\$n) {
            sum = sum.wrapping_add(*black_box(&\$e));
        }
        sum
    }};
}
fn main() {
    let mut args = std::env::args().skip(1);
    let which = args.next().unwrap();
    let n: u64 = args.next().unwrap().parse().unwrap();
    let local = 7u64;
    let sum = match which.as_str() {
        "none" => read!(n, local),
        $reads
        _ => panic!("unknown static {which}"),
    };
    black_box(sum);
}
EOF
(cd "$work" && cargo build -q --release)
bin="$work/target/release/read_app"
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" "$1" "$2" 2>&1 |
    awk '/Collected/ { print $NF }'
}
per_read() {
  local a b
  a=$(count "$1" 0)
  b=$(count "$1" "$n")
  awk -v a="$a" -v b="$b" -v n="$n" 'BEGIN { printf "%.2f", (b - a) / n }'
}
loop=$(per_read none)
echo "loop alone: $loop instructions per turn"
for form in plain lazylock welm; do
  t=$(per_read "$form")
  awk -v f="$form" -v t="$t" -v l="$loop" 'BEGIN { printf "%s: %.2f instructions per read (%.2f with the loop)\n", f, t - l, t }'
done
