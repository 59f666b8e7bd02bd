// stdout: unordered
// Signatures, types and initializers with syntax that is easy to get wrong
// when reading tokens: `>>` and `>>>` closing several generic lists, `->`
// and `=` inside bounds, qualified paths, array lengths that are
// expressions, attributes with nested token trees, control flow in
// initializers.
#![allow(clippy::all)]
extern crate welm;
use welm::welm;

use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Mutex;

static MAIN_STARTED: AtomicBool = AtomicBool::new(false);
const HALF: usize = 1;

fn ran(name: &str) {
    println!("ran {} (main started: {})", name, MAIN_STARTED.load(Ordering::SeqCst));
}

#[welm]
#[doc = concat!("built ", "doc")]
#[cfg_attr(all(), allow(unused_variables, unused_mut))]
#[rustfmt::skip]
fn attribute_trees() {
    let mut spare = 1;
    ran("attribute trees");
}

#[welm]
fn bounds<T: ?Sized, I: Iterator<Item = u8>, F: Fn(u8) -> Option<u8>, V: Into<Vec<Vec<u8>>>>()
where
    T: for<'a> PartialEq<&'a str>,
    I: Clone,
{
    ran("bounds with >>> and -> and =");
}

#[welm]
const unsafe extern "C" fn every_qualifier() {}

#[welm]
unsafe fn returns_early() {
    if MAIN_STARTED.load(Ordering::SeqCst) {
        return;
    }
    ran("returns early");
}

#[welm]
static GRID: [[u8; 2]; 1 + 2] = [[1, 2], [3, 4], [5, 6]];

#[welm]
static SINGLE: (u8,) = (9,);

#[welm]
static SUM_TYPE: <u8 as std::ops::Add>::Output = 200;

#[welm]
static CALLBACK: Option<unsafe extern "C" fn(i32) -> i32> = None;

#[welm]
static LOG: Mutex<Vec<String>> = Mutex::new(Vec::new());

#[welm]
static NESTED_GENERICS: Vec<Option<Vec<Option<u8>>>> = vec![Some(vec![None, Some(1)])];

#[welm]
static BLOCKS: [u8; HALF * 2] = {
    ran("BLOCKS");
    let mut n = 0u8;
    let looped = loop {
        n += 1;
        if n == 3 {
            break n;
        }
    };
    let labeled = 'done: {
        if looped > 2 {
            break 'done 10;
        }
        0
    };
    let matched = match labeled {
        10 => 20,
        _ => 0,
    };
    [looped, matched]
};

#[welm]
static CLOSURE_RESULT: u8 = (|| -> u8 { 4 })() + [1u8, 2][1];

fn main() {
    MAIN_STARTED.store(true, Ordering::SeqCst);
    unsafe { returns_early() };
    LOG.lock().unwrap().push("written in main".to_string());
    println!("GRID[2][1] = {}", GRID[2][1]);
    println!("SINGLE.0 = {}", SINGLE.0);
    println!("SUM_TYPE = {}", *SUM_TYPE);
    println!("CALLBACK is none: {}", CALLBACK.is_none());
    println!("LOG = {:?}", *LOG.lock().unwrap());
    println!("NESTED_GENERICS = {:?}", *NESTED_GENERICS);
    println!("BLOCKS = {:?}", *BLOCKS);
    println!("CLOSURE_RESULT = {}", *CLOSURE_RESULT);
}
