// #[welm] on items that are neither functions nor statics: an error at the
// item, which is still written out, so the uses at the end find it.
use welm::welm;

#[welm]
struct Point {
    x: u8,
}

#[welm]
const LIMIT: u32 = 3;

#[welm]
enum Choice {
    A,
}

struct Inherent;

#[welm]
impl Inherent {
    fn new() -> Self {
        Inherent
    }
}

#[welm]
mod inline_module {}

#[welm]
type Alias = u8;

#[welm]
use std::fmt;

#[welm]
trait Marker {}

#[welm]
extern "C" {
    fn abs(x: i32) -> i32;
}

// A static without a value is no static the macro can compute (and the
// compiler has an error of its own for it).
#[welm]
static NO_VALUE: u32;

pub fn uses() -> u32 {
    let _ = Point { x: 1 };
    let _: Alias = 0;
    let _ = Choice::A;
    let _ = Inherent::new();
    let _ = unsafe { abs(-1) };
    let _ = fmt::Error;
    LIMIT
}
