// stdout: unordered
// Naming lints forbidden at the crate root meet no lint attribute of the
// expansions: a #[welm] fn, a #[welm] static and a #[zarn] fn build, warning
// free.
#![forbid(nonstandard_style)]
extern crate welm;
use welm::{welm, zarn};

#[welm]
static TABLE: [u32; 3] = [1, 2, 3];

#[welm]
fn boot() {
    println!("boot: TABLE[2] = {}", TABLE[2]);
}

#[zarn]
fn shutdown() {
    println!("shutdown: ran at exit");
}

fn main() {
    println!("main: TABLE = {:?}", *TABLE);
}
