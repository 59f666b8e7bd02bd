// The wrapper of a #[welm] static can be neither built nor made to run its
// initializer again by safe code, even in the static's own module: both
// need a key that only the expansion can make.
use welm::welm;

#[welm]
static LIMIT: u32 = 5;

fn forge() -> u32 {
    let forged = LIMIT___rust_welm___static::<u32> {
        __init: |_| 99,
        __key: Default::default(),
        __marker: ::core::marker::PhantomData,
    };
    *forged
}

fn run_again() -> u32 {
    (LIMIT.__init)(LIMIT.__key)
}

fn copy_key() -> u32 {
    (LIMIT.__init)(LIMIT.__key.clone())
}

fn main() {
    println!("{} {} {}", forge(), run_again(), copy_key());
}
