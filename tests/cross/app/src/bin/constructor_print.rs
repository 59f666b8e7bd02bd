//! Prints from a constructor, from main and from an exit function, as the
//! README's example does. On Windows with Rust 1.63's standard library the
//! constructor runs before std's own start-up entries, so its write fails
//! and the process aborts; with 1.96's (tests/sweep) all three print.
use welm::{welm, zarn};

#[welm]
fn boot() {
    println!("constructor_print: #[welm] fn prints");
}

#[zarn]
fn shutdown() {
    println!("constructor_print: #[zarn] fn prints");
}

fn main() {
    println!("constructor_print: main prints");
}
