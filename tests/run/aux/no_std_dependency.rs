// A `#![no_std]` library with #[welm] statics, one of which reads the
// other: the expansion names nothing but `core`.
#![no_std]
extern crate welm;

use core::sync::atomic::{AtomicUsize, Ordering};
use welm::welm;

pub static PRIMES_RUNS: AtomicUsize = AtomicUsize::new(0);

#[welm]
pub static PRIMES: [u32; 5] = {
    PRIMES_RUNS.fetch_add(1, Ordering::SeqCst);
    [2, 3, 5, 7, 11]
};

#[welm]
pub static PRIME_SUM: u32 = PRIMES.iter().sum();
