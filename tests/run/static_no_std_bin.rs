// editions: 2015 2018 2021
// flags: -C panic=abort
// A `#![no_std]` executable on the C runtime: the expansion's atomics and
// thread identity link with nothing but the C library.
#![no_std]
#![no_main]
extern crate welm;
use welm::welm;

#[link(name = "c")]
extern "C" {
    fn abort() -> !;
    fn write(fd: i32, buf: *const u8, count: usize) -> isize;
}

// The prebuilt `core` refers to the unwinding personality routine even when
// nothing unwinds; a program without std supplies it.
#[no_mangle]
extern "C" fn rust_eh_personality() {}

#[panic_handler]
fn panic(_: &core::panic::PanicInfo) -> ! {
    unsafe { abort() }
}

#[welm]
static GREETING: [u8; 17] = *b"no_std: computed\n";

#[welm]
static LINE: [u8; 17] = *GREETING;

#[no_mangle]
extern "C" fn main() -> i32 {
    unsafe { write(1, LINE.as_ptr(), LINE.len()) };
    0
}
