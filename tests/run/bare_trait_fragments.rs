// editions: 2015 2018
// A bare trait object with bounds (edition 2015 and 2018 syntax) as a
// `$t:ty` fragment behind `&`: the reference holds the whole `Named + Sync`.
#![allow(bare_trait_objects)]
extern crate welm;
use welm::welm;

trait Named {
    fn name(&self) -> &'static str {
        "bare"
    }
}
impl Named for u8 {}

macro_rules! behind_ref {
    ($name:ident, $t:ty) => {
        #[welm]
        static $name: &$t = &7u8;
    };
}
behind_ref!(BARE, Named + Sync);

fn main() {
    println!("{}", BARE.name());
}
