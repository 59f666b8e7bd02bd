//! An integration test of the dependency crate: the library's constructors ran in this
//! binary, and so did one of its own.
use std::sync::atomic::{AtomicBool, Ordering};
use welm::welm;

static OWN: AtomicBool = AtomicBool::new(false);

#[welm]
fn own_boot() {
    OWN.store(true, Ordering::SeqCst);
}

#[test]
fn constructors_ran_before_the_test() {
    assert_eq!(dependency::boots(), 1);
    assert_eq!(dependency::SQUARES[3], 9);
    assert!(OWN.load(Ordering::SeqCst));
}
