// The wrapper of a #[welm] static can be neither built nor made to run its
// initializer again by safe code, even in the static's own module: building
// one needs a key that only the expansion can make, and the initializer is
// an unsafe fn.
use welm::welm;

#[welm]
static LIMIT: u32 = 5;

fn forge() -> u32 {
    let forged = LIMIT___rust_welm___static::<u32> {
        __init: || 99,
        __key: Default::default(),
        __marker: ::core::marker::PhantomData,
    };
    *forged
}

fn run_again() -> u32 {
    (LIMIT.__init)()
}

// The trait that names the key's type takes the wrapper by value.
fn key_from_the_trait() {
    let _key = LIMIT ^ ();
}

fn main() {
    key_from_the_trait();
    println!("{} {}", forge(), run_again());
}
