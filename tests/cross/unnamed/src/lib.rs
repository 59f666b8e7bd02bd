//! A dependency that the binary lists in Cargo.toml but never names: the
//! compiler does not link it, so none of this runs.
use welm::{welm, zarn};

#[welm]
fn unnamed_boot() {
    std::process::abort();
}

#[zarn]
fn unnamed_exit() {
    println!("unnamed: #[zarn] ran, but this crate should not be linked");
}
