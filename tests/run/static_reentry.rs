// signal: 6
// stderr: #[welm] static `COUNTDOWN` was read while its initializer was running
// An initializer that reads its own static would wait for itself: the read
// panics instead, naming the static, and at load time the panic aborts the
// process before main.
extern crate welm;
use welm::welm;

#[welm]
static COUNTDOWN: u32 = {
    println!("initializer starts");
    *COUNTDOWN + 1
};

fn main() {
    println!("main must not run: {}", *COUNTDOWN);
}
