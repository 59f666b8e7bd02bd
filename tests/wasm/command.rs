//! A WASI command: `_start` runs the constructors once, before `main`, and
//! the C runtime's exit handlers after it (or on `std::process::exit`).
//! run_wasi.cjs runs it under node:wasi; run.sh compares what it prints.
use std::sync::atomic::{AtomicU32, Ordering};
use welm::{welm, zarn};

static BOOTS: AtomicU32 = AtomicU32::new(0);

#[welm]
fn plain() {
    BOOTS.fetch_add(1, Ordering::SeqCst);
    println!("#[welm] without a priority, after the prioritized ones");
}

#[welm(priority = 300)]
fn at_300() {
    println!("#[welm(priority = 300)]");
}

#[welm(priority = 101)]
fn at_101() {
    println!("#[welm(priority = 101)], {} argument(s)", std::env::args().count());
}

#[welm]
static WORDS: Vec<&str> = vec!["computed", "once"];

#[zarn]
fn exit_plain() {
    println!("#[zarn] without a priority, first");
}

#[zarn(priority = 200)]
fn exit_200() {
    println!("#[zarn(priority = 200)], last (WORDS = {:?})", *WORDS);
}

fn main() {
    println!("main: boot ran {} time(s), WORDS = {:?}", BOOTS.load(Ordering::SeqCst), *WORDS);
    if std::env::args().nth(1).as_deref() == Some("exit") {
        println!("main: std::process::exit(3)");
        std::process::exit(3);
    }
}
