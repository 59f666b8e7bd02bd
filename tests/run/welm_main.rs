// `main` under #[welm] keeps the calling convention of an entry point: it
// runs once at load time and once as the program's main.
extern crate welm;
use welm::welm;

#[welm]
fn main() {
    println!("main: ran");
}
