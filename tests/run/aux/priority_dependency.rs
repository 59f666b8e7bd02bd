// The library half of priority.rs: prioritized constructors that interleave
// with the program's by number, one without a priority, and a prioritized
// static that the program reads before the static's own constructor runs.
extern crate welm;

use std::sync::atomic::{AtomicUsize, Ordering};
use welm::welm;

pub static PLAIN_RAN: AtomicUsize = AtomicUsize::new(0);

#[welm(priority = 120)]
fn dependency_120() {
    println!("120: library, unprioritized constructors run so far: {}", crate::plain_ran());
}

#[welm(priority = 275)]
fn dependency_275() {
    println!("275: library");
}

#[welm]
fn dependency_plain() {
    PLAIN_RAN.fetch_add(1, Ordering::SeqCst);
}

#[welm(priority = 500)]
pub static VALUE: u32 = {
    println!("library static computed (priority 500)");
    7
};

pub fn plain_ran() -> usize {
    PLAIN_RAN.load(Ordering::SeqCst)
}
