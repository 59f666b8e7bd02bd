// stdout: unordered
// #[zarn] functions run once each after main has returned, in whatever
// order the C runtime runs its exit handlers: each line says whether main had
// finished and how often that function has run. Forms as for #[welm].
extern crate welm;
use welm::zarn;

use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering};

static MAIN_DONE: AtomicBool = AtomicBool::new(false);
static CALLS: AtomicUsize = AtomicUsize::new(0);

fn ran(name: &str, counter: &AtomicUsize) {
    let n = counter.fetch_add(1, Ordering::SeqCst) + 1;
    CALLS.fetch_add(1, Ordering::SeqCst);
    println!("zarn {}: call {} (main done: {})", name, n, MAIN_DONE.load(Ordering::SeqCst));
}

static PLAIN: AtomicUsize = AtomicUsize::new(0);
static UNSAFE: AtomicUsize = AtomicUsize::new(0);
static ABI: AtomicUsize = AtomicUsize::new(0);
static NESTED: AtomicUsize = AtomicUsize::new(0);
static NESTED_PLAIN: AtomicUsize = AtomicUsize::new(0);
static ATTRS: AtomicUsize = AtomicUsize::new(0);

#[zarn]
fn plain() {
    ran("plain", &PLAIN);
}

#[zarn]
unsafe fn unsafe_one() {
    ran("unsafe", &UNSAFE);
}

#[zarn(ignored, "args")]
extern "C" fn c_abi() {
    ran("extern C", &ABI);
}

/// Documented.
#[cold]
#[zarn]
#[inline(never)]
fn with_attributes() {
    #![allow(unused_variables)]
    let unused = 1;
    ran("attributes", &ATTRS);
}

mod outer {
    pub mod inner {
        use welm::zarn;

        #[zarn]
        fn deep() {
            crate::ran("nested", &crate::NESTED);
        }

        // Same name as the one in the crate root.
        #[zarn]
        fn plain() {
            crate::ran("nested plain", &crate::NESTED_PLAIN);
        }
    }
}

fn main() {
    // Called directly, it runs now and again at exit.
    plain();
    println!("main: direct call done; exit functions run so far: {}", CALLS.load(Ordering::SeqCst));
    println!("main: last line");
    MAIN_DONE.store(true, Ordering::SeqCst);
}
