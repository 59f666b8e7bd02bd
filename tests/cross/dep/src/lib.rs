//! A library that the binary links only through `use dep as _;`. Its
//! constructor and static only record what they did (printing from a
//! constructor is not possible on every target); its exit function prints
//! the record.
use std::sync::atomic::{AtomicU32, Ordering};

use welm::{welm, zarn};

static BOOTS: AtomicU32 = AtomicU32::new(0);
static WORDS_INITS: AtomicU32 = AtomicU32::new(0);

#[welm]
fn dep_boot() {
    BOOTS.fetch_add(1, Ordering::SeqCst);
}

#[welm]
static WORDS: Vec<&str> = {
    WORDS_INITS.fetch_add(1, Ordering::SeqCst);
    vec!["linked", "by", "use"]
};

#[zarn]
fn dep_exit() {
    println!(
        "dep: #[zarn] ran (boot ran {} time(s), WORDS = {:?}, initializer ran {} time(s))",
        BOOTS.load(Ordering::SeqCst),
        *WORDS,
        WORDS_INITS.load(Ordering::SeqCst)
    );
}
