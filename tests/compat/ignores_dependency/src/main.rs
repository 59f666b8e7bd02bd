//! Depends on the library in Cargo.toml but never names it in the code: the
//! compiler does not link a crate nothing refers to, so the library's
//! constructors and exit function are not in the program.
fn main() {
    println!("main");
}
