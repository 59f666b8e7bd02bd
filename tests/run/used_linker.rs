// welm-features: used_linker
// nightly
// editions: 2018 2021 2024
// With the crate's `used_linker` feature the registrations of function
// constructors carry #[used(linker)], statics and exit functions keep
// #[used]; all three work the same.
#![feature(used_with_arg)]
use welm::{welm, zarn};

#[welm]
fn boot() {
    println!("welm: boot (used_linker)");
}

#[welm]
unsafe extern "C" fn boot_with_abi() {
    #![allow(unused)]
    let x = 1;
}

#[welm]
static WORDS: Vec<&'static str> = vec!["linker", "keeps", "this"];

#[zarn]
fn shutdown() {
    println!("zarn: shutdown (used_linker)");
}

fn main() {
    println!("main: {}", WORDS.join(" "));
}
