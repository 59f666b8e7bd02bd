//! A library with load-time constructors, linked into the binaries of
//! `uses_dependency` and `ignores_dependency` and into its own test binaries (unit tests,
//! tests/linked.rs and the doctest below).
#![deny(warnings, missing_docs, missing_debug_implementations, unreachable_pub, unused_results)]

use std::sync::atomic::{AtomicUsize, Ordering};
use welm::{welm, zarn};

static BOOTS: AtomicUsize = AtomicUsize::new(0);

#[welm]
fn dependency_boot() {
    let _ = BOOTS.fetch_add(1, Ordering::SeqCst);
    println!("dependency: #[welm] fn ran");
}

/// Squares, computed when the library is loaded.
#[welm]
pub static SQUARES: Vec<u32> = (0..10).map(|n| n * n).collect();

#[zarn]
fn dependency_exit() {
    println!("dependency: #[zarn] fn ran");
}

/// How many times the library's #[welm] function has run in this process.
///
/// ```
/// assert_eq!(dependency::boots(), 1);
/// assert_eq!(dependency::SQUARES[4], 16);
/// ```
pub fn boots() -> usize {
    BOOTS.load(Ordering::SeqCst)
}

#[cfg(test)]
mod tests {
    use super::{boots, SQUARES};
    use std::sync::atomic::{AtomicUsize, Ordering};
    use welm::welm;

    static TEST_BOOTS: AtomicUsize = AtomicUsize::new(0);

    // Constructors written in test code run in the test binary too.
    #[welm]
    fn test_boot() {
        let _ = TEST_BOOTS.fetch_add(1, Ordering::SeqCst);
    }

    #[welm]
    static TEST_TABLE: Vec<&'static str> = vec!["unit", "test"];

    #[test]
    fn library_constructors_ran_before_the_test() {
        assert_eq!(boots(), 1);
        assert_eq!(SQUARES[9], 81);
    }

    #[test]
    fn test_constructors_ran_before_the_test() {
        assert_eq!(TEST_BOOTS.load(Ordering::SeqCst), 1);
        assert_eq!(TEST_TABLE.join(" "), "unit test");
    }
}
