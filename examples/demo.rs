//! `cargo run --example demo`: a constructor, a static computed at load time
//! and an exit function, around an ordinary `main`.

use std::collections::HashMap;

use welm::{welm, zarn};

#[welm]
fn boot() {
    println!("#[welm] fn boot() runs when the program is loaded, before main");
}

#[welm]
static SQUARES: HashMap<u32, u32> = {
    println!("#[welm] static SQUARES is computed at load time too");
    (1..=5).map(|n| (n, n * n)).collect()
};

#[zarn]
fn shutdown() {
    println!("#[zarn] fn shutdown() runs at process exit, after main");
}

fn main() {
    println!("main starts: SQUARES has {} entries, 4 squared is {}", SQUARES.len(), SQUARES[&4]);
}
