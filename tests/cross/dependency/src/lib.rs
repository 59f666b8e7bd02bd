//! A library that the binary links only through `use dependency as _;`. Its
//! constructor and static only record what they did (printing from a
//! constructor is not possible on every target); its exit function prints
//! the record.
use std::sync::atomic::{AtomicU32, Ordering};

use welm::{welm, zarn};

static BOOTS: AtomicU32 = AtomicU32::new(0);
static WORDS_INITS: AtomicU32 = AtomicU32::new(0);

#[welm]
fn dependency_boot() {
    BOOTS.fetch_add(1, Ordering::SeqCst);
}

#[welm]
static WORDS: Vec<&str> = {
    WORDS_INITS.fetch_add(1, Ordering::SeqCst);
    vec!["linked", "by", "use"]
};

#[zarn]
fn dependency_exit() {
    println!(
        "dependency: #[zarn] ran (boot ran {} time(s), WORDS = {:?}, initializer ran {} time(s))",
        BOOTS.load(Ordering::SeqCst),
        *WORDS,
        WORDS_INITS.load(Ordering::SeqCst)
    );
}

/// The order in which the prioritized constructors of the program (bin
/// `order`) and of this library ran, recorded in plain data: printing from a
/// constructor is not possible on every target.
pub mod order {
    use std::sync::atomic::{AtomicU32, AtomicUsize, Ordering};

    use welm::welm;

    const SLOTS: usize = 16;
    #[allow(clippy::declare_interior_mutable_const)]
    const EMPTY: AtomicU32 = AtomicU32::new(0);
    static LOG: [AtomicU32; SLOTS] = [EMPTY; SLOTS];
    static NEXT: AtomicUsize = AtomicUsize::new(0);

    /// Records that constructor `what` ran (0 for one without a priority).
    pub fn record(what: u32) {
        let at = NEXT.fetch_add(1, Ordering::SeqCst);
        if at < SLOTS {
            LOG[at].store(what, Ordering::SeqCst);
        }
    }

    /// What ran, in order.
    pub fn log() -> Vec<u32> {
        let n = NEXT.load(Ordering::SeqCst).min(SLOTS);
        LOG[..n].iter().map(|v| v.load(Ordering::SeqCst)).collect()
    }

    #[welm(priority = 150)]
    fn dependency_150() {
        record(150);
    }

    #[welm(priority = 350)]
    fn dependency_350() {
        record(350);
    }

    #[welm]
    fn dependency_plain() {
        record(0);
    }
}
