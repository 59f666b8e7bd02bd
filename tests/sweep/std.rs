//! A library on the standard library with every expansion: a `#[welm]`
//! function, a `#[welm] unsafe fn`, `#[welm]` statics of heap types read
//! through public functions, and a `#[zarn]` function. run.sh type-checks it
//! with `-D warnings` on every edition for the targets that have std.
#![deny(missing_docs, missing_debug_implementations, unreachable_pub, unused_results)]

extern crate welm;

use std::collections::HashMap;
use std::sync::atomic::{AtomicU32, Ordering};
use std::sync::Mutex;
use welm::welm;

static EVENTS: AtomicU32 = AtomicU32::new(0);

#[welm]
fn boot() {
    let _ = EVENTS.fetch_add(1, Ordering::SeqCst);
}

#[welm]
unsafe fn boot_unsafe() {
    LOG.lock().unwrap().push("boot_unsafe".to_string());
}

#[welm]
static LOG: Mutex<Vec<String>> = Mutex::new(Vec::new());

/// Numbers by name, filled at load time.
/// Numbers by name, filled at load time.
#[welm]
pub static NAMES: HashMap<&str, u32> = {
    let mut names = HashMap::new();
    let _ = names.insert("one", 1);
    let _ = names.insert("two", 2);
    names
};

/// The value of `name` in `NAMES`.
pub fn lookup(name: &str) -> Option<u32> {
    NAMES.get(name).copied()
}

/// What the start-up functions wrote down.
pub fn log() -> Vec<String> {
    LOG.lock().unwrap().clone()
}

// WebAssembly without WASI refuses #[zarn] (tests/wasm checks the message).
#[cfg(not(all(target_family = "wasm", any(target_os = "unknown", target_os = "none"))))]
#[welm::zarn]
fn shutdown() {
    let _ = EVENTS.fetch_add(1, Ordering::SeqCst);
    eprintln!("{} event(s)", EVENTS.load(Ordering::SeqCst));
}
