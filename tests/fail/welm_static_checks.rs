// #[welm] statics: never mutable (checked before anything else), never
// #[no_mangle] in any spelling.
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
#[inline]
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
