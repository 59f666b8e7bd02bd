//! What code can do before `main` and at exit: one operation of a fixed list
//! tried at one place of a program (three `#[welm]` functions at the default
//! place, at priority 101 and at priority 65000, a `#[welm]` static's
//! initializer, a `#[zarn]` function, and `main` itself as the baseline).
//!
//! The cell to try comes from the environment variable `WELM_LIFE`
//! (`OPERATION/PLACE`), read with the platform's own calls, and the outcome
//! goes out as one line `=welm-life= WORD` written to standard error with
//! the platform's own calls too, so that neither depends on the standard
//! library being ready. An operation that ends the process (an uncaught
//! panic, `std::process::exit`) or that prints reports only that it
//! returned: tests/life/cells.cjs judges those from what came out and how
//! the process ended.
//!
//! The same source is an executable, a `cdylib` loaded with `dlopen`
//! (tests/life/loader.c calls `welm_life_main` and unloads it) and a
//! wasm32-unknown-unknown module (node calls `welm_life_main`, the
//! environment comes from imports).
use std::cell::RefCell;
use std::sync::Mutex;

use welm::welm;
#[cfg(not(all(target_family = "wasm", target_os = "unknown")))]
use welm::zarn;

const PROBE: &str = "WELM_LIFE_PROBE";

fn attempt(operation: &[u8]) -> &'static str {
    match operation {
        b"println" => {
            println!("welm-life: println");
            "returned"
        }
        b"eprintln" => {
            eprintln!("welm-life: eprintln");
            "returned"
        }
        b"args" => {
            let args: Vec<String> = std::env::args().collect();
            if args.len() >= 3 && args[args.len() - 2..] == ["one", "two"] {
                "ok"
            } else if args.is_empty() {
                "empty"
            } else {
                "wrong"
            }
        }
        b"var" => match std::env::var(PROBE) {
            Ok(value) if value == "here" => "ok",
            Ok(_) => "wrong",
            Err(_) => "missing",
        },
        b"alloc" => {
            let boxed = Box::new(40_u32);
            let squares: Vec<u32> = (0..100).map(|n| n * n).collect();
            if *boxed + squares[1] + squares[1] == 42 && squares.len() == 100 {
                "ok"
            } else {
                "wrong"
            }
        }
        b"thread" => match std::thread::Builder::new().spawn(|| 6 * 7) {
            Ok(handle) => match handle.join() {
                Ok(42) => "ok",
                Ok(_) => "wrong",
                Err(_) => "panics",
            },
            Err(_) => "fails",
        },
        b"lock" => lock(),
        b"fs" => files(),
        b"instant" => {
            let start = std::time::Instant::now();
            if std::time::Instant::now() >= start {
                "ok"
            } else {
                "wrong"
            }
        }
        b"thread_local" => {
            thread_local! {
                static LOCAL: RefCell<Vec<u32>> = RefCell::new(Vec::new());
            }
            match LOCAL.try_with(|local| {
                local.borrow_mut().push(42);
                local.borrow()[0]
            }) {
                Ok(42) => "ok",
                Ok(_) => "wrong",
                Err(_) => "destroyed",
            }
        }
        b"catch_unwind" => match std::panic::catch_unwind(|| panic!("welm-life: caught")) {
            Err(_) => "ok",
            Ok(()) => "wrong",
        },
        b"panic" => panic!("welm-life: uncaught"),
        b"exit" => std::process::exit(7),
        b"dlopen" => platform::load_plugin(),
        _ => "unknown operation",
    }
}

static COUNTER: Mutex<u32> = Mutex::new(0);

#[cfg(feature = "once_lock")]
fn lock() -> &'static str {
    static ONCE: std::sync::OnceLock<u32> = std::sync::OnceLock::new();
    *COUNTER.lock().unwrap() += 40;
    let counted = *COUNTER.lock().unwrap();
    if counted >= 40 && *ONCE.get_or_init(|| 2) + 40 == 42 {
        "ok"
    } else {
        "wrong"
    }
}

/// Rust 1.63 has no `OnceLock`: `Once`, which it is built on, stands in.
#[cfg(not(feature = "once_lock"))]
fn lock() -> &'static str {
    static ONCE: std::sync::Once = std::sync::Once::new();
    *COUNTER.lock().unwrap() += 40;
    let counted = *COUNTER.lock().unwrap();
    let mut ran = false;
    ONCE.call_once(|| ran = true);
    if counted >= 40 && ran {
        "ok"
    } else {
        "wrong"
    }
}

/// Writes a file into the directory that `WELM_LIFE_DIR` names and reads it
/// back.
fn files() -> &'static str {
    let mut buffer = [0_u8; 512];
    let directory = match platform::variable(b"WELM_LIFE_DIR\0", &mut buffer) {
        Some(directory) => directory,
        None => return "no directory",
    };
    let directory = match std::str::from_utf8(directory) {
        Ok(directory) => directory,
        Err(_) => return "no directory",
    };
    let path = std::path::Path::new(directory).join("welm-life.txt");
    if std::fs::write(&path, "forty-two").is_err() {
        return "fails";
    }
    match std::fs::read_to_string(&path) {
        Ok(text) if text == "forty-two" => "ok",
        Ok(_) => "wrong",
        Err(_) => "fails",
    }
}

/// Tries the cell's operation if the cell names this place. Every operation
/// that can fail by panicking runs under `catch_unwind`, so that its panic
/// reads "panics" rather than ending the process (where the panic strategy
/// unwinds).
fn here(place: &[u8]) {
    let mut buffer = [0_u8; 64];
    let cell = match platform::variable(b"WELM_LIFE\0", &mut buffer) {
        Some(cell) => cell,
        None => return,
    };
    let slash = match cell.iter().position(|&b| b == b'/') {
        Some(slash) => slash,
        None => return,
    };
    let (operation, wanted) = (&cell[..slash], &cell[slash + 1..]);
    if wanted != place {
        return;
    }
    let word = match operation {
        b"catch_unwind" | b"panic" | b"exit" => attempt(operation),
        _ => std::panic::catch_unwind(|| attempt(operation)).unwrap_or("panics"),
    };
    platform::report(word);
}

#[welm]
fn at_default() {
    here(b"default");
}

#[welm(priority = 101)]
fn at_low() {
    here(b"low");
}

#[welm(priority = 65000)]
fn at_high() {
    here(b"high");
}

#[welm]
static AT_STATIC: u32 = {
    here(b"static");
    42
};

#[cfg(not(all(target_family = "wasm", target_os = "unknown")))]
#[zarn]
fn at_exit() {
    here(b"zarn");
}

/// The value a plugin's constructor reads back (tests/life/plugin.rs).
#[welm]
static HOST_VALUE: u32 = 6 * 7;

#[no_mangle]
pub extern "C" fn welm_life_host_value() -> u32 {
    *HOST_VALUE
}

fn run_main() {
    here(b"main");
    assert_eq!(*AT_STATIC, 42);
}

/// `main` of the library forms, where a panic cannot unwind into the caller.
#[no_mangle]
pub extern "C" fn welm_life_main() {
    run_main();
}

#[allow(dead_code)]
fn main() {
    run_main();
}

/// The platform's own calls: the environment, standard error, and the
/// dynamic loader.
mod platform {
    /// Copies the value of the environment variable `name` (NUL-terminated)
    /// into `buffer`, without allocating.
    pub fn variable<'a>(name: &[u8], buffer: &'a mut [u8]) -> Option<&'a [u8]> {
        let length = imp::variable(name, buffer)?;
        buffer.get(..length)
    }

    pub fn report(word: &str) {
        let mut line = [0_u8; 80];
        let parts: [&[u8]; 3] = [b"=welm-life= ", word.as_bytes(), b"\n"];
        let mut length = 0;
        for part in parts {
            let part = &part[..part.len().min(line.len() - length)];
            line[length..length + part.len()].copy_from_slice(part);
            length += part.len();
        }
        imp::write_error(&line[..length]);
    }

    /// Loads the plugin that `WELM_LIFE_PLUGIN` names; its constructor has
    /// read `welm_life_host_value` through the loader, and
    /// `welm_life_plugin_seen` returns what it read.
    #[allow(dead_code)]
    pub fn load_plugin() -> &'static str {
        let mut buffer = [0_u8; 512];
        let path = match variable(b"WELM_LIFE_PLUGIN\0", &mut buffer) {
            Some(path) => path.len(),
            None => return "fails",
        };
        // NUL-terminated in place.
        if path + 1 > buffer.len() {
            return "fails";
        }
        buffer[path] = 0;
        match imp::load_and_ask(&buffer[..=path]) {
            None => "fails",
            Some(42) => "ok",
            Some(0) => "not run",
            Some(1) => "no symbol",
            Some(_) => "wrong",
        }
    }

    #[cfg(any(unix, target_os = "wasi"))]
    mod imp {
        use std::os::raw::{c_char, c_int, c_void};

        extern "C" {
            fn getenv(name: *const c_char) -> *const c_char;
            fn strlen(text: *const c_char) -> usize;
            fn write(fd: c_int, buffer: *const c_void, count: usize) -> isize;
        }

        pub fn variable(name: &[u8], buffer: &mut [u8]) -> Option<usize> {
            // SAFETY: `name` is NUL-terminated; getenv's result is a C string
            // that lives as long as the environment is not changed.
            unsafe {
                let value = getenv(name.as_ptr().cast());
                if value.is_null() {
                    return None;
                }
                let length = strlen(value);
                if length > buffer.len() {
                    return None;
                }
                std::ptr::copy_nonoverlapping(value.cast::<u8>(), buffer.as_mut_ptr(), length);
                Some(length)
            }
        }

        pub fn write_error(line: &[u8]) {
            // SAFETY: a plain write of a live buffer.
            unsafe {
                write(2, line.as_ptr().cast(), line.len());
            }
        }

        #[cfg(target_os = "linux")]
        pub fn load_and_ask(path: &[u8]) -> Option<u32> {
            extern "C" {
                fn dlopen(path: *const c_char, flags: c_int) -> *mut c_void;
                fn dlsym(handle: *mut c_void, name: *const c_char) -> *mut c_void;
            }
            const RTLD_NOW: c_int = 2;
            // SAFETY: NUL-terminated names; the symbol is an
            // `extern "C" fn() -> u32` of the plugin.
            unsafe {
                let handle = dlopen(path.as_ptr().cast(), RTLD_NOW);
                if handle.is_null() {
                    return None;
                }
                let seen = dlsym(handle, b"welm_life_plugin_seen\0".as_ptr().cast());
                if seen.is_null() {
                    return None;
                }
                let seen: extern "C" fn() -> u32 = std::mem::transmute(seen);
                Some(seen())
            }
        }

        #[cfg(not(target_os = "linux"))]
        pub fn load_and_ask(_: &[u8]) -> Option<u32> {
            None
        }
    }

    #[cfg(windows)]
    mod imp {
        use std::os::raw::c_void;

        #[link(name = "kernel32")]
        extern "system" {
            fn GetEnvironmentVariableA(name: *const u8, buffer: *mut u8, size: u32) -> u32;
            fn GetStdHandle(which: u32) -> *mut c_void;
            fn WriteFile(
                file: *mut c_void,
                buffer: *const u8,
                length: u32,
                written: *mut u32,
                overlapped: *mut c_void,
            ) -> i32;
            fn LoadLibraryA(name: *const u8) -> *mut c_void;
            fn GetProcAddress(module: *mut c_void, name: *const u8) -> *mut c_void;
        }

        pub fn variable(name: &[u8], buffer: &mut [u8]) -> Option<usize> {
            // SAFETY: `name` is NUL-terminated and the buffer's size is given.
            let length = unsafe { GetEnvironmentVariableA(name.as_ptr(), buffer.as_mut_ptr(), buffer.len() as u32) };
            // 0: not set; more than the buffer: the size it would need.
            if length == 0 || length as usize >= buffer.len() {
                return None;
            }
            Some(length as usize)
        }

        pub fn write_error(line: &[u8]) {
            const STD_ERROR_HANDLE: u32 = -12_i32 as u32;
            let mut written = 0;
            // SAFETY: a plain write of a live buffer.
            unsafe {
                WriteFile(
                    GetStdHandle(STD_ERROR_HANDLE),
                    line.as_ptr(),
                    line.len() as u32,
                    &mut written,
                    std::ptr::null_mut(),
                );
            }
        }

        pub fn load_and_ask(path: &[u8]) -> Option<u32> {
            // SAFETY: NUL-terminated names; the symbol is an
            // `extern "C" fn() -> u32` of the plugin.
            unsafe {
                let module = LoadLibraryA(path.as_ptr());
                if module.is_null() {
                    return None;
                }
                let seen = GetProcAddress(module, b"welm_life_plugin_seen\0".as_ptr());
                if seen.is_null() {
                    return None;
                }
                let seen: extern "C" fn() -> u32 = std::mem::transmute(seen);
                Some(seen())
            }
        }
    }

    #[cfg(all(target_family = "wasm", target_os = "unknown"))]
    mod imp {
        #[link(wasm_import_module = "welm_life")]
        extern "C" {
            /// Copies the variable into the buffer, returns its length, or
            /// `usize::MAX` when it is not set or does not fit.
            fn environment_variable(name: *const u8, name_length: usize, buffer: *mut u8, size: usize) -> usize;
            fn report(line: *const u8, length: usize);
        }

        pub fn variable(name: &[u8], buffer: &mut [u8]) -> Option<usize> {
            // The name without its NUL.
            let name = &name[..name.len() - 1];
            // SAFETY: live buffers with their lengths.
            let length = unsafe { environment_variable(name.as_ptr(), name.len(), buffer.as_mut_ptr(), buffer.len()) };
            if length == usize::MAX {
                None
            } else {
                Some(length)
            }
        }

        pub fn write_error(line: &[u8]) {
            // SAFETY: a live buffer with its length.
            unsafe { report(line.as_ptr(), line.len()) }
        }

        pub fn load_and_ask(_: &[u8]) -> Option<u32> {
            None
        }
    }
}
