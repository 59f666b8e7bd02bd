//! Items that reach the macros through `macro_rules!` fragments, checked on
//! every edition and compiler: `unsafe fn` under #[welm] and #[zarn] in a
//! local macro's body, and #[welm] statics whose lifetimes, types and
//! expressions are fragments (invisible groups); and `#[must_use]`
//! functions, whose generated calls must not warn. Silent: `check` asserts.

use std::sync::atomic::{AtomicUsize, Ordering};
use welm::{welm, zarn};

static UNSAFE_CALLS: AtomicUsize = AtomicUsize::new(0);

macro_rules! unsafe_in_body {
    () => {
        #[welm]
        unsafe fn unsafe_constructor() {
            let _ = UNSAFE_CALLS.fetch_add(1, Ordering::SeqCst);
        }

        #[zarn]
        unsafe fn unsafe_exit() {
            let _ = UNSAFE_CALLS.load(Ordering::SeqCst);
        }
    };
}
unsafe_in_body!();

static MUST_USE_CALLS: AtomicUsize = AtomicUsize::new(0);

// Clippy flags `#[must_use]` on a function that returns nothing: that is
// about the attribute itself, not about the calls the macros write.
#[welm]
#[must_use]
#[allow(clippy::must_use_unit)]
fn must_use_constructor() {
    let _ = MUST_USE_CALLS.fetch_add(1, Ordering::SeqCst);
}

#[welm]
#[must_use = "counted"]
#[allow(clippy::must_use_unit)]
unsafe fn must_use_unsafe_constructor() {
    let _ = MUST_USE_CALLS.fetch_add(1, Ordering::SeqCst);
}

#[zarn]
#[must_use]
#[allow(clippy::must_use_unit)]
fn must_use_exit() {}

#[zarn]
#[must_use = "nothing to count"]
#[allow(clippy::must_use_unit)]
unsafe fn must_use_unsafe_exit() {}

trait Named {
    fn name(&self) -> &'static str {
        "named"
    }
}
impl Named for u8 {}

macro_rules! with_lifetime {
    ($name:ident, $l:lifetime) => {
        #[welm]
        static $name: &$l str = "lifetime";
    };
}
with_lifetime!(WRITTEN, 'static);

macro_rules! whole_type {
    ($name:ident, $t:ty, $e:expr) => {
        #[welm]
        static $name: $t = $e;
    };
}
macro_rules! forwarded {
    ($name:ident, $l:lifetime) => {
        whole_type!($name, [&$l u8; 1], [&7]);
    };
}
forwarded!(FORWARDED, 'static);

macro_rules! behind_ref {
    ($name:ident, $t:ty) => {
        #[welm]
        static $name: &$t = &7u8;
    };
}
behind_ref!(OBJECT, dyn Named + Sync);

macro_rules! sized {
    ($name:ident, $n:expr, $e:expr) => {
        #[welm]
        static $name: ([&str; $n * 2], u32) = ([""; 6], $e * 2);
    };
}
sized!(SIZED, 1 + 2, 1 + 2);

pub(crate) fn check() {
    assert_eq!(UNSAFE_CALLS.load(Ordering::SeqCst), 1);
    assert_eq!(MUST_USE_CALLS.load(Ordering::SeqCst), 2);
    assert_eq!(*WRITTEN, "lifetime");
    assert_eq!(*FORWARDED, [&7]);
    assert_eq!(OBJECT.name(), "named");
    assert_eq!((SIZED.0.len(), SIZED.1), (6, 6));
}
