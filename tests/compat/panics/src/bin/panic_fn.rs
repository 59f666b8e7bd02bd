//! A panic in a #[welm] function: the process aborts before main.
use welm::welm;

#[welm]
fn boot() {
    println!("boot starts");
    panic!("boom in a #[welm] fn");
}

fn main() {
    println!("main must not run");
}
