// Types and initializers that an ordinary `static` accepts work with #[welm]
// too: the initializer is coerced to the declared type (unsizing to a slice
// or a trait object, a function item or a capture-free closure to a function
// pointer), and lifetimes left out of the type (`&str`, `'_`) are 'static.
// A lifetime hidden in a path (`Cow<str>`) has to be written out.
extern crate welm;
use welm::welm;

use std::borrow::Cow;
use std::collections::HashMap;
use std::fmt::Display;

#[welm]
static BYTES: &'static [u8] = b"xyz";

#[welm]
static ADD_ONE: Box<dyn Fn(u32) -> u32 + Send + Sync> = Box::new(|x| x + 1);

#[welm]
static SHOWN: Vec<Box<dyn Display + Send + Sync>> = vec![Box::new(1u8), Box::new("two")];

#[welm]
static TRIM: fn(&str) -> &str = str::trim;

#[welm]
static DOUBLE: fn(u32) -> u32 = |x| x * 2;

#[welm]
static NAME: &str = "elided";

#[welm]
static WORDS: Vec<&str> = vec!["a", "b"];

#[welm]
static COUNTS: HashMap<&str, usize> = {
    let mut m = HashMap::new();
    m.insert("one", 1);
    m
};

#[welm]
static TEXT: Cow<'_, str> = Cow::Borrowed("cow");

fn main() {
    println!("BYTES: {:?}", &*BYTES);
    println!("ADD_ONE: {}", (*ADD_ONE)(41));
    let shown: Vec<String> = SHOWN.iter().map(|d| d.to_string()).collect();
    println!("SHOWN: {:?}", shown);
    println!("TRIM: {:?}", (*TRIM)("  t  "));
    println!("DOUBLE: {}", (*DOUBLE)(21));
    println!("NAME: {}, WORDS: {:?}, COUNTS[one]: {}", *NAME, *WORDS, COUNTS["one"]);
    println!("TEXT: {}", *TEXT);
}
