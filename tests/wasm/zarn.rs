#![no_std]

#[welm::zarn]
fn shutdown() {}

#[panic_handler]
fn panic(_: &core::panic::PanicInfo) -> ! {
    loop {}
}
