// A shared library with a #[welm] function, a #[welm] static and a #[zarn]
// function, loaded and unloaded by loader.c. Every line is flushed at once
// so that it interleaves with the loader's (unbuffered) output in order.
use std::io::Write;
use std::sync::atomic::{AtomicU32, Ordering};

use welm::{welm, zarn};

static BOOTS: AtomicU32 = AtomicU32::new(0);
static TABLE_INITS: AtomicU32 = AtomicU32::new(0);

fn say(line: &str) {
    let mut out = std::io::stdout().lock();
    writeln!(out, "{line}").unwrap();
    out.flush().unwrap();
}

#[welm]
fn boot() {
    BOOTS.fetch_add(1, Ordering::SeqCst);
    say("lib: #[welm] fn boot runs inside dlopen");
}

#[welm]
static TABLE: Vec<u32> = {
    TABLE_INITS.fetch_add(1, Ordering::SeqCst);
    (1..=4).map(|n| n * 100).collect()
};

#[zarn]
fn shutdown() {
    say(&format!(
        "lib: #[zarn] fn shutdown (boot ran {} time(s), TABLE[0] = {})",
        BOOTS.load(Ordering::SeqCst),
        TABLE[0]
    ));
}

/// The sum of TABLE.
#[no_mangle]
pub extern "C" fn welm_cdylib_sum() -> u32 {
    TABLE.iter().sum()
}

/// How often boot and TABLE's initializer ran in this copy of the library,
/// as boot * 10 + initializer.
#[no_mangle]
pub extern "C" fn welm_cdylib_runs() -> u32 {
    BOOTS.load(Ordering::SeqCst) * 10 + TABLE_INITS.load(Ordering::SeqCst)
}
