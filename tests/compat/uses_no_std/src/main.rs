//! Reads the statics of a `#![no_std]` library from a constructor, before
//! the library's own start-up functions have run, and from main.
use welm::welm;

#[welm]
fn boot() {
    println!("boot: TOTAL = {}", *no_std_lib::TOTAL);
}

fn main() {
    println!("main: PRIMES = {:?}, computed {} time(s)", *no_std_lib::PRIMES, no_std_lib::primes_runs());
}
