// A shared library with #[welm] functions (two of them prioritized), a
// #[welm] static and #[zarn] functions, loaded and unloaded by loader.c.
// Every line is flushed at once so that it interleaves with the loader's
// (unbuffered) output in order.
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

// Prioritized constructors run inside dlopen too, by number and before the
// unprioritized ones; the prioritized exit function is registered before
// shutdown's, so it runs after it.
#[welm(priority = 300)]
fn at_300() {
    say(&format!("lib: #[welm(priority = 300)], boot ran {} time(s)", BOOTS.load(Ordering::SeqCst)));
}

#[welm(priority = 200)]
fn at_200() {
    say("lib: #[welm(priority = 200)]");
}

#[zarn(priority = 250)]
fn exit_250() {
    say("lib: #[zarn(priority = 250)]");
}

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
