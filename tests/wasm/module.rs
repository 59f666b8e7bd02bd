//! A WebAssembly module (no_std, no WASI) whose constructors record what
//! they ran; run.cjs calls its exports several times and checks that every
//! constructor ran once, before the first export's own code, in the order of
//! the priorities, and that a #[welm] static holds its value.
#![no_std]

use core::sync::atomic::{AtomicU32, Ordering};
use welm::welm;

const SLOTS: usize = 16;
#[allow(clippy::declare_interior_mutable_const)]
const EMPTY: AtomicU32 = AtomicU32::new(0);
static LOG: [AtomicU32; SLOTS] = [EMPTY; SLOTS];
static NEXT: AtomicU32 = AtomicU32::new(0);
// What the first export found when its own code began.
static SEEN_BY_EXPORT: AtomicU32 = AtomicU32::new(u32::MAX);

// Load and store only: not every wasm target has read-modify-write atomics.
fn record(what: u32) {
    let at = NEXT.load(Ordering::SeqCst);
    if (at as usize) < SLOTS {
        LOG[at as usize].store(what, Ordering::SeqCst);
    }
    NEXT.store(at + 1, Ordering::SeqCst);
}

#[welm]
fn plain() {
    record(1);
}

#[welm(priority = 300)]
fn at_300() {
    record(300);
}

#[welm(priority = 101)]
fn at_101() {
    record(101);
}

#[welm(priority = 200)]
static SQUARES: [u32; 4] = {
    record(200);
    [0, 1, 4, 9]
};

/// How many constructor runs were recorded.
#[no_mangle]
pub extern "C" fn welm_log_len() -> u32 {
    let n = NEXT.load(Ordering::SeqCst);
    if SEEN_BY_EXPORT.load(Ordering::SeqCst) == u32::MAX {
        SEEN_BY_EXPORT.store(n, Ordering::SeqCst);
    }
    n
}

/// Entry `i` of the log.
#[no_mangle]
pub extern "C" fn welm_log_at(i: u32) -> u32 {
    LOG.get(i as usize).map_or(u32::MAX, |v| v.load(Ordering::SeqCst))
}

/// How many runs the first export call found already recorded.
#[no_mangle]
pub extern "C" fn welm_seen_by_first_export() -> u32 {
    SEEN_BY_EXPORT.load(Ordering::SeqCst)
}

/// The sum of SQUARES.
#[no_mangle]
pub extern "C" fn welm_squares_sum() -> u32 {
    SQUARES.iter().sum()
}

#[panic_handler]
fn panic(_: &core::panic::PanicInfo) -> ! {
    loop {}
}
