// Expanded with `-Zunpretty=expanded --target T` for every target the
// compiler knows: the compiler evaluates the macros' #[cfg]/#[cfg_attr]
// conditions for T, so the output shows which constructor section each
// registration static keeps and whether the unsupported-target guard stays.
// No core library is needed (none is installed for most targets); names the
// output uses that only the core library defines stay unresolved, which does
// not stop the expanded text from being printed.
#![feature(no_core)]
#![no_core]

extern crate welm;

use welm::{welm, zarn};

// The guard calls `compile_error!`; here it leaves its message in the output.
macro_rules! compile_error {
    ($message:literal) => {
        const _: &str = $message;
    };
}

#[welm]
fn boot() {}

#[welm]
static VALUE: u32 = 1;

#[zarn]
fn shutdown() {}

pub fn end_of_crate() {}
