//! A panic in a #[welm] static's initializer: the process aborts before main.
use welm::welm;

#[welm]
static VALUE: u32 = {
    println!("initializer starts");
    "not a number".parse::<u32>().expect("boom in a #[welm] static")
};

fn main() {
    println!("main must not run: {}", *VALUE);
}
