// aux: ctor_dep.rs
// Constructors, a static and an exit function in a dependency crate all take
// effect in the program, though it names only one function of the crate and
// one static.
extern crate ctor_dep;

fn main() {
    println!("main: dependency constructor ran {} time(s)", ctor_dep::report());
    println!("main: PRIMES[3] = {}, sum {}", ctor_dep::values::PRIMES[3], ctor_dep::values::PRIMES.iter().sum::<u32>());
}
