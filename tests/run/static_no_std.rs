// aux: no_std_dependency.rs
// The statics of a `#![no_std]` library, read by a constructor of the
// program before the library's own start-up functions have run, and in main.
extern crate no_std_dependency;
extern crate welm;
use welm::welm;

use no_std_dependency::{PRIMES, PRIMES_RUNS, PRIME_SUM};
use std::sync::atomic::Ordering;

#[welm]
fn boot() {
    println!("boot: PRIME_SUM = {}", *PRIME_SUM);
}

fn main() {
    println!("main: PRIMES = {:?}, computed {} time(s)", *PRIMES, PRIMES_RUNS.load(Ordering::SeqCst));
}
