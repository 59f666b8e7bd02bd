// editions: 2018 2021 2024
// stdout: unordered
// #[welm] (and #[zarn]) functions with qualifiers, an ABI of their own,
// generics or inner attributes: each still runs once before main (at exit)
// and can be called again.
use welm::{welm, zarn};

use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering};

static MAIN_STARTED: AtomicBool = AtomicBool::new(false);
static CALLS: [AtomicUsize; 9] = [
    AtomicUsize::new(0),
    AtomicUsize::new(0),
    AtomicUsize::new(0),
    AtomicUsize::new(0),
    AtomicUsize::new(0),
    AtomicUsize::new(0),
    AtomicUsize::new(0),
    AtomicUsize::new(0),
    AtomicUsize::new(0),
];

fn ran(slot: usize, name: &str) {
    let n = CALLS[slot].fetch_add(1, Ordering::SeqCst) + 1;
    println!("constructor {}: call {} (main started: {})", name, n, MAIN_STARTED.load(Ordering::SeqCst));
}

#[welm]
extern "C" fn c_abi() {
    ran(0, "extern C");
}

#[welm]
unsafe extern "C" fn unsafe_c_abi() {
    ran(1, "unsafe extern C");
}

#[welm]
extern "C-unwind" fn c_unwind_abi() {
    ran(2, "extern C-unwind");
}

#[welm]
const fn const_one() {
    // A const fn cannot call `ran`; it is observed through its effect-free
    // body compiling as const and through the constructor still existing.
    let _ = 1 + 1;
}

#[welm]
async fn async_one() {
    ran(3, "async (dropped)");
}

#[welm]
fn generic<T>()
where
    T: Clone,
{
    ran(4, "generic with where clause");
}

#[welm]
fn generic_params<'a, 'b: 'a, const N: usize, U: Copy + 'static>()
where
    for<'x> fn(&'x u8) -> &'x u8: Copy,
    [U; N]: Sized,
{
    ran(5, "lifetimes, const and defaulted params");
}

#[welm]
fn inner_attributes() {
    #![allow(unused_variables)]
    #![allow(unused_mut)]
    let mut unused = 3;
    ran(6, "inner attributes");
}

#[welm]
#[unsafe(no_mangle)]
fn welm_harness_exported_constructor() {
    ran(7, "unsafe(no_mangle)");
}

#[welm]
extern "system" fn system_abi() {
    ran(8, "extern system");
}

// The same forms under #[zarn]: each runs once at exit.
#[zarn]
async fn async_exit() {
    println!("zarn async (dropped)");
}

#[zarn]
const fn const_exit() {}

#[zarn]
fn generic_exit<T: Clone>()
where
    T: Copy,
{
    println!("zarn generic");
}

#[zarn]
unsafe extern "C" fn unsafe_c_exit() {
    println!("zarn unsafe extern C");
}

// Keeps the calls below from being const-evaluated away.
const CONST_RESULT: () = const_one();

fn main() {
    MAIN_STARTED.store(true, Ordering::SeqCst);
    c_abi();
    unsafe { unsafe_c_abi() };
    let _ = CONST_RESULT;
    // Still `async`, this call would be an unused future (an error here).
    async_one();
    generic();
    inner_attributes();
    let calls: Vec<usize> = CALLS.iter().map(|c| c.load(Ordering::SeqCst)).collect();
    println!("main: calls {:?}", calls);
}
