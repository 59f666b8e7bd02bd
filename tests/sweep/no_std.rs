//! A `#![no_std]` library with every expansion of the macros: a `#[welm]`
//! function, a `#[welm] unsafe fn`, a `#[welm]` static read through a public
//! function, and a `#[zarn]` function. run.sh type-checks it for each target
//! on every edition with `-D warnings`, and compiles it to objects whose
//! sections it reads back. Only `core` is there to name.
#![no_std]
#![deny(missing_docs, missing_debug_implementations, unreachable_pub, unused_results)]

extern crate welm;

use welm::welm;

// No atomics: some targets outside the guard have none, and there the
// guard's message must be the only error, whatever the items do.
#[welm]
fn boot() {
    let _ = squares_sum();
}

#[welm]
unsafe fn boot_unsafe() {
    let _ = SQUARES.len();
}

#[welm]
static SQUARES: [u32; 4] = [1, 4, 9, 16];

/// The sum of `SQUARES`, computed at load time.
pub fn squares_sum() -> u32 {
    SQUARES.iter().sum()
}

// WebAssembly without WASI refuses #[zarn] (tests/wasm checks the message).
#[cfg(not(all(target_family = "wasm", any(target_os = "unknown", target_os = "none"))))]
#[welm::zarn]
fn shutdown() {
    let _ = squares_sum();
}
