//! The library that tests/life/life.rs loads for its `dlopen` operation. Its
//! constructor looks up the loading program's `welm_life_host_value` (which
//! reads a `#[welm]` static of the program) through the loader and keeps what
//! it returned: 0 if the constructor did not run, 1 if the symbol was not
//! found.
use std::sync::atomic::{AtomicU32, Ordering};

use welm::welm;

static SEEN: AtomicU32 = AtomicU32::new(0);

#[welm]
fn read_host() {
    let value = match host_value() {
        Some(read) => read(),
        None => 1,
    };
    SEEN.store(value, Ordering::SeqCst);
}

#[no_mangle]
pub extern "C" fn welm_life_plugin_seen() -> u32 {
    SEEN.load(Ordering::SeqCst)
}

#[cfg(unix)]
fn host_value() -> Option<extern "C" fn() -> u32> {
    use std::os::raw::{c_char, c_void};
    extern "C" {
        fn dlsym(handle: *mut c_void, name: *const c_char) -> *mut c_void;
    }
    // RTLD_DEFAULT: the program and the libraries loaded into its global
    // scope.
    // SAFETY: a NUL-terminated name; the symbol is the program's
    // `extern "C" fn() -> u32`.
    unsafe {
        let symbol = dlsym(std::ptr::null_mut(), b"welm_life_host_value\0".as_ptr().cast());
        if symbol.is_null() {
            None
        } else {
            Some(std::mem::transmute(symbol))
        }
    }
}

#[cfg(windows)]
fn host_value() -> Option<extern "C" fn() -> u32> {
    use std::os::raw::c_void;
    #[link(name = "kernel32")]
    extern "system" {
        fn GetModuleHandleA(name: *const u8) -> *mut c_void;
        fn GetProcAddress(module: *mut c_void, name: *const u8) -> *mut c_void;
    }
    // SAFETY: the program's own module and a NUL-terminated name; the
    // symbol is the program's `extern "C" fn() -> u32`.
    unsafe {
        let symbol = GetProcAddress(GetModuleHandleA(std::ptr::null()), b"welm_life_host_value\0".as_ptr());
        if symbol.is_null() {
            None
        } else {
            Some(std::mem::transmute(symbol))
        }
    }
}
