//! A #[welm] function, a #[welm] static and a #[zarn] function with welm's
//! `used_linker` feature, which needs `#![feature(used_with_arg)]`. The test
//! also expands this file with the plain macro crate.
#![feature(used_with_arg)]
#![deny(warnings)]

use welm::{welm, zarn};

#[welm]
fn boot() {
    println!("welm fn: boot");
}

#[welm]
static WORDS: Vec<&'static str> = vec!["kept", "by", "the", "linker"];

#[zarn]
fn shutdown() {
    println!("zarn fn: shutdown");
}

fn main() {
    println!("main: {}", WORDS.join(" "));
}
