// The whole life of a program: a #[welm] function before main, a #[welm]
// static computed before main and read in it, a #[zarn] function after main's
// last line. One printer per phase, so the order of the output is fixed.
extern crate welm;
use welm::{welm, zarn};

#[welm]
fn boot() {
    println!("welm: boot runs before main");
}

#[welm]
static TABLE: Vec<u32> = (0..5).map(|n| n * n).collect();

#[zarn]
fn shutdown() {
    println!("zarn: shutdown runs after main");
}

fn main() {
    println!("main: TABLE = {:?}, TABLE[3] = {}", *TABLE, TABLE[3]);
    println!("main: last line");
}
