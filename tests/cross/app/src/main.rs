//! `app`: constructors record what they saw in atomics, `main` prints the
//! record, and the exit function prints last. `app exit` leaves through
//! `std::process::exit(3)` instead of returning from main.
//!
//! The order of the two exit functions in the expected output is the link
//! order: the binary's own objects come before the library's, so its
//! registration runs first and its exit function last.
use std::sync::atomic::{AtomicBool, AtomicU32, Ordering};

use dependency as _;
use welm::{welm, zarn};

static MAIN_STARTED: AtomicBool = AtomicBool::new(false);
static BOOTS: AtomicU32 = AtomicU32::new(0);
static BOOTS_BEFORE_MAIN: AtomicU32 = AtomicU32::new(0);
static TABLE_INITS: AtomicU32 = AtomicU32::new(0);

#[welm]
fn boot() {
    BOOTS.fetch_add(1, Ordering::SeqCst);
    if !MAIN_STARTED.load(Ordering::SeqCst) {
        BOOTS_BEFORE_MAIN.fetch_add(1, Ordering::SeqCst);
    }
}

#[welm]
static TABLE: Vec<u64> = {
    TABLE_INITS.fetch_add(1, Ordering::SeqCst);
    (1..=5).map(|n| n * n * 1_000_000_007).collect()
};

// The bytes of a value in the target's own byte order: big-endian on s390x.
#[welm]
pub static ORDER: [u8; 4] = 0x0102_0304_u32.to_ne_bytes();

#[zarn]
fn shutdown() {
    println!("app: #[zarn] ran (TABLE[4] = {})", TABLE[4]);
}

fn main() {
    MAIN_STARTED.store(true, Ordering::SeqCst);
    println!(
        "app: main: boot ran {} time(s), {} before main",
        BOOTS.load(Ordering::SeqCst),
        BOOTS_BEFORE_MAIN.load(Ordering::SeqCst)
    );
    let sum: u64 = TABLE.iter().sum();
    println!("app: main: TABLE = {:?}, sum {}", *TABLE, sum);
    println!("app: main: TABLE's initializer ran {} time(s)", TABLE_INITS.load(Ordering::SeqCst));
    println!("app: main: ORDER = {:?}, {} bytes per pointer", *ORDER, std::mem::size_of::<usize>());
    match std::env::args().nth(1).as_deref() {
        Some("exit") => {
            println!("app: main: std::process::exit(3)");
            std::process::exit(3);
        }
        _ => println!("app: main returns"),
    }
}
