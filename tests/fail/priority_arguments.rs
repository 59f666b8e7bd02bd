// `priority = ...` that is malformed or out of range: one compile error at
// the argument, and the item still compiles (no error about it).
use welm::{welm, zarn};

// Reserved for the C runtime and the standard library.
#[welm(priority = 100)]
fn reserved() {}

// The place of constructors without a priority, and beyond.
#[welm(priority = 65535)]
fn unprioritized_place() {}

#[welm(priority = 99999999999999999999999)]
static HUGE: u8 = 0;

#[zarn(priority = 0)]
fn exit_zero() {}

// Not an unsuffixed integer literal.
#[welm(priority = 200u16)]
fn suffixed() {}

#[welm(priority = "200")]
fn string() {}

#[welm(priority = -200)]
fn negative() {}

#[welm(priority = 2.5)]
fn float() {}

#[welm(priority = LATE)]
fn named() {}

// Not `priority = value` at all: the whole argument.
#[welm(priority =)]
fn missing() {}

#[welm(priority: 150)]
fn colon() {}

#[zarn(priority)]
fn bare() {}

#[welm(priority 150, used)]
static NO_EQUALS: u8 = 0;

// Nothing may follow the value.
#[welm(priority = 200, used)]
fn more() {}

fn main() {
    reserved();
    unprioritized_place();
    exit_zero();
    colon();
    bare();
    let _ = *HUGE + *NO_EQUALS;
}
