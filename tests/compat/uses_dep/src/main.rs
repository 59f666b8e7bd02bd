//! Names the library only with `use dep as _;`: that is enough for the
//! compiler to link it, so its constructors and exit function run.
use dep as _;

fn main() {
    println!("main");
}
