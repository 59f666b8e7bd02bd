// #[welm] on items that are neither functions nor statics.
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

// A static without a value is no static the macro can compute.
#[welm]
static NO_VALUE: u32;
