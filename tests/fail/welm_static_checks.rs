// #[welm] statics: never mutable (checked before anything else), never
// #[no_mangle] in any spelling, never #[thread_local]; each an error at `mut`
// or at the attribute. The static is still written out (without a refused
// attribute, which would be an error of its own), so the reads at the end
// find it.
use welm::welm;

#[welm]
static mut COUNTER: u32 = 0;

// Mutable and no_mangle: the mutability is reported.
#[welm]
#[no_mangle]
static mut BOTH: u32 = 0;

#[welm]
#[no_mangle]
static PLAIN_NO_MANGLE: u32 = 1;

#[welm]
#[unsafe(no_mangle)]
static UNSAFE_NO_MANGLE: u32 = 2;

#[welm]
#[a::no_mangle]
static PATH_NO_MANGLE: u32 = 3;

#[doc = "after another attribute"]
#[welm]
#[doc(hidden)]
#[no_mangle]
static LATER_NO_MANGLE: u32 = 4;

// rustc expands `cfg_attr` before the macro sees the item: an applying
// `cfg_attr(…, no_mangle)` arrives as a plain #[no_mangle], in front of the
// macro's attribute or after it.
#[cfg_attr(unix, no_mangle)]
#[welm]
static CFG_ATTR_BEFORE: u32 = 5;

#[welm]
#[cfg_attr(all(), no_mangle)]
static CFG_ATTR_AFTER: u32 = 6;

#[welm]
#[thread_local]
static PER_THREAD: u32 = 7;

pub fn reads() -> u32 {
    let mutable = unsafe { COUNTER + BOTH };
    mutable
        + PLAIN_NO_MANGLE
        + UNSAFE_NO_MANGLE
        + PATH_NO_MANGLE
        + LATER_NO_MANGLE
        + CFG_ATTR_BEFORE
        + CFG_ATTR_AFTER
        + PER_THREAD
}
