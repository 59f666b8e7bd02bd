// aux: static_dependency.rs
// A #[welm] static read before its own start-up function has run, from a
// constructor of the program (which runs before those of the libraries it
// links) or from the initializer of another static (in either order of
// their start-up functions), is computed by that read, once: the start-up
// function then finds it computed.
extern crate static_dependency;
extern crate welm;
use welm::welm;

use static_dependency::{SQUARES, SQUARES_RUNS};
use std::sync::atomic::{AtomicUsize, Ordering};

#[welm]
fn reads_the_dependency() {
    println!("boot: SQUARES[5] = {}, computed {} time(s)", SQUARES[5], SQUARES_RUNS.load(Ordering::SeqCst));

}

static RUNS: [AtomicUsize; 4] = [AtomicUsize::new(0), AtomicUsize::new(0), AtomicUsize::new(0), AtomicUsize::new(0)];

fn count(index: usize) {
    RUNS[index].fetch_add(1, Ordering::SeqCst);
}

// FIRST reads a static declared after it, FOURTH one declared before it:
// whatever the order of the start-up functions, one of the two reads comes
// before the value it reads was computed.
#[welm]
static FIRST: u32 = {
    count(0);
    *SECOND + 1
};

#[welm]
static SECOND: u32 = {
    count(1);
    20
};

#[welm]
static THIRD: Vec<u32> = {
    count(2);
    vec![3, 4]
};

#[welm]
static FOURTH: u32 = {
    count(3);
    THIRD.iter().sum::<u32>() + *SECOND
};

fn main() {
    println!("main: FIRST = {}, SECOND = {}, THIRD = {:?}, FOURTH = {}", *FIRST, *SECOND, *THIRD, *FOURTH);
    let runs: Vec<usize> = RUNS.iter().map(|r| r.load(Ordering::SeqCst)).collect();
    println!("main: initializer runs {runs:?}");
    println!("main: SQUARES computed {} time(s)", SQUARES_RUNS.load(Ordering::SeqCst));
}
