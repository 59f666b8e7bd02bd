// stdout: unordered
// Identifiers the compiler accepts, including characters from Unicode
// versions newer than any fixed table (15.1's join controls inside a name,
// 16.0's U+1C89, 17.0's U+A7CE and U+0C5C), raw identifiers, and both of
// them through a `$i:ident` fragment: the derived names are the item's name
// with a suffix, never refused.
#![allow(uncommon_codepoints, non_snake_case, non_upper_case_globals)]
#![allow(mixed_script_confusables, confusable_idents)]
extern crate welm;
use welm::{welm, zarn};

#[welm]
fn join‍er() {
    println!("welm fn with U+200D");
}

#[welm]
fn Ᲊ_16() {
    println!("welm fn with U+1C89");
}

#[welm]
static Ꟑ: u32 = 17;

#[zarn]
fn ౜_exit() {
    println!("zarn fn with U+0C5C");
}

#[welm]
fn r#match() {
    println!("welm fn r#match");
}

#[welm]
static r#Ꟑ2: &str = "raw static";

#[zarn]
fn r#loop() {
    println!("zarn fn r#loop");
}

macro_rules! named {
    ($f:ident, $s:ident, $z:ident) => {
        #[welm]
        fn $f() {
            println!("welm fn {}", stringify!($f));
        }

        #[welm]
        static $s: &str = stringify!($s);

        #[zarn]
        fn $z() {
            println!("zarn fn {}", stringify!($z));
        }
    };
}

named!(ꟍ‌a, r#ꟍS, r#yield);

fn main() {
    println!("statics: {} {} {}", *Ꟑ, *r#Ꟑ2, *r#ꟍS);
}
