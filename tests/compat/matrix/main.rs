//! One program, built once per edition (e2015 … e2024 share this file): a
//! #[welm] function, #[welm] statics (private and `pub(crate)` in a module)
//! and a #[zarn] function, under strict lint levels.
#![deny(
    warnings,
    missing_docs,
    missing_debug_implementations,
    trivial_casts,
    trivial_numeric_casts,
    unreachable_pub,
    unsafe_op_in_unsafe_fn,
    unused_qualifications,
    unused_results,
    single_use_lifetimes,
    elided_lifetimes_in_paths
)]

extern crate welm;

use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering};
use welm::{welm, zarn};

static MAIN_STARTED: AtomicBool = AtomicBool::new(false);
static BOOTS: AtomicUsize = AtomicUsize::new(0);
static INITS: AtomicUsize = AtomicUsize::new(0);

#[welm]
fn boot() {
    let _ = BOOTS.fetch_add(1, Ordering::SeqCst);
    let early = !MAIN_STARTED.load(Ordering::SeqCst);
    println!("welm fn: ran before main: {early}");
}

#[welm]
static SQUARES: Vec<u32> = {
    let _ = INITS.fetch_add(1, Ordering::SeqCst);
    (1..=5).map(|n| n * n).collect()
};

// Items through macro fragments: a module of their own.
mod items;

mod config {
    use welm::welm;

    #[welm]
    pub(crate) static NAME: String = String::from("compat");
}

#[zarn]
fn shutdown() {
    let boots = BOOTS.load(Ordering::SeqCst);
    println!("zarn fn: ran after main; boot ran {boots} time(s)");
}

fn main() {
    MAIN_STARTED.store(true, Ordering::SeqCst);
    let inits = INITS.load(Ordering::SeqCst);
    println!("main: SQUARES = {:?}, computed {inits} time(s) before main", *SQUARES);
    println!("main: NAME = {}", *config::NAME);
    boot();
    items::check();
}
