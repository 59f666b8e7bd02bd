// A library crate whose constructors live in modules nothing outside refers
// to: the program that links it calls only `report`.
extern crate welm;

use std::sync::atomic::{AtomicUsize, Ordering};

pub static BOOTS: AtomicUsize = AtomicUsize::new(0);

mod boot {
    use welm::{welm, zarn};

    #[welm]
    fn dependency_boot() {
        crate::BOOTS.fetch_add(1, ::std::sync::atomic::Ordering::SeqCst);
        println!("dependency: #[welm] fn in a dependency runs before main");
    }

    #[zarn]
    fn dependency_shutdown() {
        println!("dependency: #[zarn] fn in a dependency runs at exit");
    }
}

pub mod values {
    use welm::welm;

    #[welm]
    pub static PRIMES: Vec<u32> = vec![2, 3, 5, 7];
}

pub fn report() -> usize {
    BOOTS.load(Ordering::SeqCst)
}
