//! A panic in a #[zarn] function: main runs to its end, then the process
//! aborts at exit.
use welm::zarn;

#[zarn]
fn shutdown() {
    println!("shutdown starts");
    panic!("boom in a #[zarn] fn");
}

fn main() {
    println!("main runs");
}
