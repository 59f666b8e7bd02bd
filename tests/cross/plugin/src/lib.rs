//! A Windows DLL with a #[welm] function, a #[welm] static and a #[zarn]
//! function, loaded with LoadLibraryW and released with FreeLibrary by
//! windows/host.c. The constructor and the initializer only count (std's
//! I/O cannot be used from a constructor on Windows); the host reads the
//! counts through the exported functions, and the exit function prints.
use std::io::Write;
use std::sync::atomic::{AtomicU32, Ordering};

use welm::{welm, zarn};

static BOOTS: AtomicU32 = AtomicU32::new(0);
static TABLE_INITS: AtomicU32 = AtomicU32::new(0);

#[welm]
fn boot() {
    BOOTS.fetch_add(1, Ordering::SeqCst);
}

#[welm]
static TABLE: Vec<u32> = {
    TABLE_INITS.fetch_add(1, Ordering::SeqCst);
    (1..=4).map(|n| n * 100).collect()
};

#[zarn]
fn shutdown() {
    let mut out = std::io::stdout().lock();
    writeln!(
        out,
        "plugin: #[zarn] fn shutdown (boot ran {} time(s), TABLE[0] = {})",
        BOOTS.load(Ordering::SeqCst),
        TABLE[0]
    )
    .unwrap();
    out.flush().unwrap();
}

/// The sum of TABLE.
#[no_mangle]
pub extern "C" fn plugin_sum() -> u32 {
    TABLE.iter().sum()
}

/// How often boot and TABLE's initializer ran in this copy of the DLL, as
/// boot * 10 + initializer.
#[no_mangle]
pub extern "C" fn plugin_runs() -> u32 {
    BOOTS.load(Ordering::SeqCst) * 10 + TABLE_INITS.load(Ordering::SeqCst)
}
