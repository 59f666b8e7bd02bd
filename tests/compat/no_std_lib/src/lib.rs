//! A `#![no_std]` library (edition 2015) with #[welm] statics, one of which
//! reads the other; built alone and linked into `uses_no_std`, whose
//! constructor reads them before the library's start-up functions run.
#![no_std]
#![deny(warnings, missing_docs, missing_debug_implementations, unreachable_pub, unused_results)]

extern crate welm;

use core::sync::atomic::{AtomicUsize, Ordering};
use welm::welm;

static PRIMES_RUNS: AtomicUsize = AtomicUsize::new(0);

/// The sum of `PRIMES`, declared first so that it reads a static that may
/// not be computed yet.
#[welm]
pub static TOTAL: u32 = PRIMES.iter().sum();

/// The first primes.
#[welm]
pub static PRIMES: [u32; 4] = {
    let _ = PRIMES_RUNS.fetch_add(1, Ordering::SeqCst);
    [2, 3, 5, 7]
};

/// How many times `PRIMES` was computed.
pub fn primes_runs() -> usize {
    PRIMES_RUNS.load(Ordering::SeqCst)
}
