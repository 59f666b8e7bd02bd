//! Prioritized constructors of the program and of its library run by
//! number (within the program against the source order), all of them before
//! those without a priority (0 in the log); prioritized exit functions are
//! registered in the same order, so they run in reverse, after the
//! library's exit function without a priority (registered last, so run
//! first).
use dependency::order::record;
use welm::{welm, zarn};

#[welm]
fn plain() {
    record(0);
}

#[welm(priority = 65534)]
fn at_65534() {
    record(65534);
}

#[welm(priority = 250)]
fn at_250() {
    record(250);
}

#[welm(priority = 101)]
fn at_101() {
    record(101);
}

#[zarn(priority = 200)]
fn exit_200() {
    println!("order: #[zarn(priority = 200)] runs last");
}

#[zarn(priority = 300)]
fn exit_300() {
    println!("order: #[zarn(priority = 300)] runs before 200");
}

fn main() {
    println!("order: main: {:?}", dependency::order::log());
}
