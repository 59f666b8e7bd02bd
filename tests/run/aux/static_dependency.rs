// A library whose #[welm] statics the program reads from its own
// constructors, which run before the library's start-up functions: each
// read has to compute the value on the spot.
extern crate welm;

use std::sync::atomic::{AtomicUsize, Ordering};
use welm::welm;

pub static SQUARES_RUNS: AtomicUsize = AtomicUsize::new(0);

#[welm]
pub static SQUARES: Vec<u32> = {
    SQUARES_RUNS.fetch_add(1, Ordering::SeqCst);
    (0..6).map(|n| n * n).collect()
};

