// signal: 6
// stderr: was read while its initializer was running
// Two initializers that read each other's static: the read that closes the
// cycle panics, naming the static whose initializer is still running, and
// the process aborts before main.
extern crate welm;
use welm::welm;

#[welm]
static PING: u32 = *PONG + 1;

#[welm]
static PONG: u32 = *PING + 1;

fn main() {
    println!("main must not run: {}", *PING + *PONG);
}
