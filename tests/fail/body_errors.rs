// Errors in the user's own code are reported at the user's own tokens: the
// expansion keeps the spans of the body, the type and the initializer.
use welm::{welm, zarn};

#[welm]
fn mismatch_in_body() {
    let n: u32 = "not a number";
    let _ = n;
}

#[zarn]
fn unknown_function() {
    does_not_exist();
}

#[welm]
static WRONG_VALUE: u32 = "not a number";

#[welm]
static UNKNOWN_TYPE: NoSuchType = 0;
