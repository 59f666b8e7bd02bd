// stdout: unordered
// #[welm] functions in their plain forms, every edition: each runs exactly
// once, before main, and stays an ordinary function main can call again.
// The order between constructors is not fixed, so each line carries what it
// checks and the lines are compared unordered.
extern crate welm;
use welm::welm;

use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering};

static MAIN_STARTED: AtomicBool = AtomicBool::new(false);
static PLAIN: AtomicUsize = AtomicUsize::new(0);
static UNSAFE: AtomicUsize = AtomicUsize::new(0);
static ATTRS: AtomicUsize = AtomicUsize::new(0);
static NESTED: AtomicUsize = AtomicUsize::new(0);
static ARGS: AtomicUsize = AtomicUsize::new(0);
static RAW: AtomicUsize = AtomicUsize::new(0);
static UNICODE: AtomicUsize = AtomicUsize::new(0);
static LOCAL: AtomicUsize = AtomicUsize::new(0);

fn ran(name: &str, counter: &AtomicUsize) {
    let n = counter.fetch_add(1, Ordering::SeqCst) + 1;
    println!("constructor {}: call {} (main started: {})", name, n, MAIN_STARTED.load(Ordering::SeqCst));
}

#[welm]
fn plain() {
    ran("plain", &PLAIN);
}

#[welm]
unsafe fn unsafe_one() {
    ran("unsafe", &UNSAFE);
}

/// A documented constructor.
/** With a block doc comment too. */
#[inline]
#[cold]
#[allow(dead_code)]
#[welm]
#[allow(non_snake_case)]
fn With_Attributes() {
    ran("attributes", &ATTRS);
}

mod outer {
    pub mod inner {
        use welm::welm;

        #[welm]
        fn deep() {
            crate::ran("nested", &crate::NESTED);
        }
    }
}

#[welm(x, "y", 3)]
fn with_arguments() {
    ran("arguments", &ARGS);
}

#[welm]
fn r#match() {
    ran("raw ident", &RAW);
}

#[welm]
fn grüße() {
    ran("unicode ident", &UNICODE);
}

fn main() {
    #[welm]
    fn declared_in_main() {
        crate::ran("declared in main", &crate::LOCAL);
    }

    MAIN_STARTED.store(true, Ordering::SeqCst);
    // Called again, directly: each counter goes to 2.
    plain();
    unsafe { unsafe_one() };
    With_Attributes();
    r#match();
    grüße();
    declared_in_main();
    println!(
        "main: plain {} unsafe {} attributes {} nested {} arguments {} raw {} unicode {} local {}",
        PLAIN.load(Ordering::SeqCst),
        UNSAFE.load(Ordering::SeqCst),
        ATTRS.load(Ordering::SeqCst),
        NESTED.load(Ordering::SeqCst),
        ARGS.load(Ordering::SeqCst),
        RAW.load(Ordering::SeqCst),
        UNICODE.load(Ordering::SeqCst),
        LOCAL.load(Ordering::SeqCst)
    );
}
