// stdout: unordered
// #[welm] items behave as plain items do, whatever the user's code around
// them names or forbids: naming lints forbidden at the crate root, a module
// that defines its own `Option`, `Some`, `Ok`, `u8` and constants named like
// the expansion's locals, a `no_implicit_prelude` module, lint attributes on
// a static that reach its type and initializer, a deprecated static, an
// initializer of type `!` on a branch, a value of half the main thread's
// stack (it fits when it is built once and moved into place, not copied
// again), and the storage attributes, which act on the value.
extern crate welm;
use welm::{welm, zarn};

#[deprecated]
pub struct Old(pub u32);

#[allow(deprecated)]
fn old() -> Old {
    Old(7)
}

#[allow(deprecated)]
#[welm]
static OLD: Old = old();

#[deprecated = "use something else"]
#[welm]
static DEPRECATED: u32 = 11;

#[welm]
static NEVER: u32 = if NOT_YET.len() == 3 { 3 } else { panic!("unreachable") };

static NOT_YET: &str = "abc";

#[welm]
static BIG: [u8; 4 << 20] = [1; 4 << 20];

#[welm]
#[unsafe(export_name = "welm_test_exported_value")]
#[used]
static EXPORTED: u64 = 0x5eed;

unsafe extern "C" {
    #[link_name = "welm_test_exported_value"]
    static EXPORTED_BY_NAME: u64;
}

#[allow(non_camel_case_types, non_upper_case_globals, dead_code)]
mod shadows {
    pub struct Option;
    pub struct Some;
    pub struct Ok;
    pub struct Err;
    pub struct u8;
    pub struct usize;
    pub const me: usize = usize;
    pub const val: usize = usize;
    pub const owner: usize = usize;
    pub static initer: usize = usize;
    pub const TABLE___rust_welm___state: usize = usize;
}

#[allow(non_camel_case_types, non_upper_case_globals, dead_code)]
mod crowded {
    #[allow(unused_imports)]
    use super::shadows::*;
    use welm::{welm, zarn};

    #[welm]
    pub static COUNT: ::std::primitive::usize = 5;

    #[welm]
    pub static NAMES: ::std::vec::Vec<&'static ::std::primitive::str> = ::std::vec!["a", "b"];

    #[welm]
    fn atexit() {
        ::std::println!("crowded: a #[welm] fn named atexit ran");
    }

    #[zarn]
    fn do_atexit() {
        ::std::println!("crowded: a #[zarn] fn named do_atexit ran");
    }
}

mod bare {
    #![no_implicit_prelude]

    #[::welm::welm]
    pub static LEN: ::std::primitive::usize = 4;

    #[::welm::welm]
    fn boot() {}

    #[::welm::zarn]
    fn done() {}
}

#[cfg(any())]
#[welm]
static CONFIGURED_AWAY: u32 = this_does_not_exist();

#[cfg(any())]
#[welm]
fn configured_away() {
    this_does_not_exist();
}

#[zarn]
fn shutdown() {
    println!("shutdown: ran at exit");
}

#[allow(deprecated)]
fn main() {
    let deprecated = *DEPRECATED;
    println!("main: OLD = {}, DEPRECATED = {}, NEVER = {}", OLD.0, deprecated, *NEVER);
    println!("main: BIG holds {} bytes, BIG[12345] = {}", BIG.len(), BIG[12345]);
    println!("main: EXPORTED = {:#x}, by its exported name {:#x}", *EXPORTED, unsafe { EXPORTED_BY_NAME });
    println!("main: crowded COUNT = {}, NAMES = {:?}, bare LEN = {}", *crowded::COUNT, *crowded::NAMES, *bare::LEN);
}
