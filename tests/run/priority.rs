// aux: priority_dependency.rs
// linkers: bfd gold lld
// Constructors with a priority run in the order of their numbers, across the
// program and the library it links, after the standard library's own
// start-up entries (std::env::args works at 101) and before every
// constructor without a priority. A prioritized static is computed by its
// constructor, or by a read that comes earlier. #[zarn(priority = N)]
// registers in the same order, so the exit functions run in reverse.
extern crate priority_dependency;
extern crate welm;

use priority_dependency::PLAIN_RAN;
use std::sync::atomic::Ordering;
use welm::{welm, zarn};

#[welm]
fn plain() {
    PLAIN_RAN.fetch_add(1, Ordering::SeqCst);
}

// Arguments that do not begin with the word `priority` are ignored, as
// before: this one has no priority.
#[welm(early, priority = 3)]
fn other_arguments() {
    PLAIN_RAN.fetch_add(1, Ordering::SeqCst);
}

#[welm(priority = 300)]
fn at_300() {
    println!("300: program");
}

#[welm(priority = 101)]
fn at_101() {
    println!("101: program, std::env::args has {} argument(s)", std::env::args().count());
}

#[welm(priority = 0x_c8)]
fn at_200() {
    println!("200: program (written 0x_c8)");
}

#[welm(priority = 150)]
fn at_150() {
    println!("150: program reads the library's static: {}", *priority_dependency::VALUE);
}

#[welm(priority = 250)]
static TABLE: Vec<u32> = {
    println!("250: program static computed");
    vec![1, 2, 3]
};

#[welm(priority = 4_00)]
fn at_400() {
    println!("400: program, TABLE has {} values, unprioritized run so far: {}", TABLE.len(), priority_dependency::plain_ran());
}

#[zarn(priority = 120)]
fn exit_120() {
    println!("exit registered at 120");
}

#[zarn(priority = 350)]
fn exit_350() {
    println!("exit registered at 350");
}

#[zarn]
fn exit_plain() {
    println!("exit registered without a priority");
}

fn main() {
    println!("main: unprioritized constructors run: {}", priority_dependency::plain_ran());
}
