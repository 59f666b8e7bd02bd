// The three checks on #[welm] functions, in their order: visibility first,
// then parameters, then the return type, each an error at what it is about.
// The function is still written out, so the calls at the end find it.
use welm::welm;

// All three wrong: the visibility is reported.
#[welm]
pub fn all_three(x: u8) -> u8 {
    x
}

#[welm]
pub(crate) fn crate_visible() {}

#[welm]
pub(self) fn self_visible() {}

// Parameters and a return type: the parameters are reported.
#[welm]
fn params_and_return(a: u8, b: u8) -> u8 {
    a + b
}

struct S;

impl S {
    #[welm]
    fn receiver(&self) {}
}

#[welm]
fn unit_return() -> () {}

#[welm]
fn never_return() -> ! {
    loop {}
}

pub fn calls() -> u8 {
    S.receiver();
    crate_visible();
    self_visible();
    unit_return();
    all_three(1) + params_and_return(2, 3)
}
