// #[welm] statics whose type and initializer arrive through `macro_rules!`
// fragments, which the compiler hands over in invisible groups: lifetimes
// as `$l:lifetime` (written, or `'_`, forwarded through a second macro),
// types as `$t:ty` (trait objects with `+` bounds behind a reference, a
// whole type with elided lifetimes), and expressions as `$e:expr`, which
// stay one operand (`$e * 2` with `1 + 2` is 6).
#![allow(dead_code)]
extern crate welm;
use welm::welm;

use std::fmt::Debug;

trait Named {
    fn name(&self) -> &'static str {
        "named"
    }
}
impl Named for u8 {}

// `&$l str`: the lifetime is there, nothing is added.
macro_rules! with_lifetime {
    ($name:ident, $l:lifetime) => {
        #[welm]
        static $name: &$l str = stringify!($name);
    };
}
with_lifetime!(WRITTEN, 'static);
with_lifetime!(ANONYMOUS, '_);

// A lifetime passed on to a second macro, which holds it in its own
// fragment: `⟦& ⟦'_⟧ u8⟧`.
macro_rules! whole_type {
    ($name:ident, $t:ty, $e:expr) => {
        #[welm]
        static $name: $t = $e;
    };
}
macro_rules! forwarded {
    ($name:ident, $l:lifetime) => {
        whole_type!($name, Option<&$l u8>, Some(&7));
    };
}
forwarded!(FORWARDED, '_);
forwarded!(FORWARDED_STATIC, 'static);

// Whole types with and without elided lifetimes.
whole_type!(REF_TO_OBJECT, &'static (dyn Named + Sync), &7u8);
whole_type!(ELIDED_WHOLE, &[&str], &["x", "y"]);
whole_type!(SIGNATURE, Box<dyn Fn(&str) -> usize + Send + Sync>, Box::new(|s: &str| s.len()));

// A trait object with bounds after `&`, `&'static` and `& $l`.
macro_rules! behind_ref {
    ($name:ident, $t:ty) => {
        #[welm]
        static $name: &$t = &7u8;
    };
}
behind_ref!(OBJECT, dyn Named + Sync);
behind_ref!(OBJECT_LIFETIME, dyn Named + Sync + 'static);
macro_rules! behind_static_ref {
    ($name:ident, $l:lifetime, $t:ty) => {
        #[welm]
        static $name: (&'static $t, &$l $t) = (&1u8, &2u8);
    };
}
behind_static_ref!(OBJECTS, '_, dyn Debug + Sync);

// A parenthesised type after `mut`, not a signature: its lifetime is
// elided too.
macro_rules! leaked {
    ($name:ident, $m:tt) => {
        #[welm]
        static $name: &$m (&str, u8) = Box::leak(Box::new(("leaked", 1)));
    };
}
leaked!(LEAKED, mut);

// A type macro's input is the macro's own, copied as written.
macro_rules! text {
    (&str) => {
        &'static str
    };
}
#[welm]
static FROM_TYPE_MACRO: text!(&str) = "type macro";

// Expressions: the array length and the initializer.
macro_rules! sized {
    ($name:ident, $n:expr, $e:expr) => {
        #[welm]
        static $name: ([&str; $n * 2], u32) = ([""; 6], $e * 2);
    };
}
sized!(SIZED, 1 + 2, 1 + 2);
macro_rules! scaled {
    ($name:ident, $e:expr) => {
        #[welm]
        static $name: u32 = $e * 2 - $e;
    };
}
scaled!(SCALED, 10 - 3);
// An operand inside an operand: `⟦⟦1 + 2⟧ * 2⟧ * 10`.
macro_rules! outer {
    ($name:ident, $e:expr) => {
        whole_type!($name, u32, $e * 10);
    };
}
macro_rules! inner {
    ($name:ident, $e:expr) => {
        outer!($name, $e * 2);
    };
}
inner!(NESTED, 1 + 2);

fn main() {
    println!("lifetimes: {} {} {:?} {:?}", *WRITTEN, *ANONYMOUS, *FORWARDED, *FORWARDED_STATIC);
    println!("whole: {} {:?} {}", REF_TO_OBJECT.name(), *ELIDED_WHOLE, SIGNATURE("four"));
    println!("behind &: {} {} {:?}", OBJECT.name(), OBJECT_LIFETIME.name(), *OBJECTS);
    println!("&mut (&str, u8): {:?}", **LEAKED);
    println!("text!(&str): {}", *FROM_TYPE_MACRO);
    println!("expressions: {} {} {} {}", SIZED.0.len(), SIZED.1, *SCALED, *NESTED);
}
