//! A `#![no_std]` library with every expansion of the macros: a `#[welm]`
//! function, a `#[welm] unsafe fn`, a `#[welm]` static read through a public
//! function, and a `#[zarn]` function. run.sh type-checks it for each target
//! on every edition with `-D warnings`, and compiles it to objects whose
//! sections it reads back. Only `core` is there to name.
#![no_std]
#![deny(missing_docs, missing_debug_implementations, unreachable_pub, unused_results)]

extern crate welm;

use core::sync::atomic::{AtomicU32, Ordering};
use welm::welm;

static EVENTS: AtomicU32 = AtomicU32::new(0);

#[welm]
fn boot() {
    let _ = EVENTS.fetch_add(1, Ordering::SeqCst);
}

#[welm]
unsafe fn boot_unsafe() {
    let _ = EVENTS.fetch_add(10, Ordering::SeqCst);
}

#[welm]
static SQUARES: [u32; 4] = {
    let _ = EVENTS.fetch_add(100, Ordering::SeqCst);
    [1, 4, 9, 16]
};

/// The sum of `SQUARES`, computed at load time.
pub fn squares_sum() -> u32 {
    SQUARES.iter().sum()
}

/// What the start-up functions have counted so far.
pub fn events() -> u32 {
    EVENTS.load(Ordering::SeqCst)
}

// WebAssembly without WASI refuses #[zarn] (tests/wasm checks the message).
#[cfg(not(all(target_family = "wasm", any(target_os = "unknown", target_os = "none"))))]
#[welm::zarn]
fn shutdown() {
    let _ = EVENTS.fetch_add(1000, Ordering::SeqCst);
}
