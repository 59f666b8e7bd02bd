// signal: 6
// A panic in a #[welm] static's initializer cannot unwind out of the start-up
// function: the process aborts before main; the output printed before the
// panic is there, main's is not.
extern crate welm;
use welm::welm;

#[welm]
static FAILS: u32 = {
    println!("initializer starts");
    "not a number".parse::<u32>().expect("the initializer fails")
};

fn main() {
    println!("main must not run: {}", *FAILS);
}
