//! Names the library only with `use dependency as _;`: that is enough for the
//! compiler to link it, so its constructors and exit function run.
use dependency as _;

fn main() {
    println!("main");
}
