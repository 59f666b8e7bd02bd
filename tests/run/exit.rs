// #[zarn] functions also run when main ends the process with
// std::process::exit, and output printed in main before is not lost.
extern crate welm;
use welm::{welm, zarn};

#[welm]
static CODE: i32 = 0;

#[zarn]
fn on_exit() {
    println!("zarn: runs on std::process::exit");
}

fn main() {
    print!("main: calling exit({}) ", *CODE);
    println!("now");
    std::process::exit(*CODE);
}
