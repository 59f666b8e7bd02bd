// aux: dependency_crate.rs
// Constructors, a static and an exit function in a dependency crate all take
// effect in the program, though it names only one function of the crate and
// one static.
extern crate dependency_crate;

fn main() {
    println!("main: dependency constructor ran {} time(s)", dependency_crate::report());
    println!("main: PRIMES[3] = {}, sum {}", dependency_crate::values::PRIMES[3], dependency_crate::values::PRIMES.iter().sum::<u32>());
}
