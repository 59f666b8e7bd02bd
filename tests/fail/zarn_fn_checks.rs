// The same three checks on #[zarn] functions, with "#[zarn]" in the
// messages, on other forms of the same mistakes.
use welm::zarn;

#[zarn]
pub extern "C" fn exported(code: i32) -> i32 {
    code
}

#[zarn]
pub(in crate) unsafe fn restricted() {}

#[zarn]
fn pattern_param((a, b): (u8, u8)) {
    let _ = a + b;
}

#[zarn]
fn returns_result() -> Result<(), String> {
    Ok(())
}

// A visibility that arrives through a macro fragment still counts.
macro_rules! exit_fn {
    ($v:vis) => {
        #[zarn]
        $v fn from_macro() {}
    };
}

exit_fn!(pub);

pub fn calls() -> i32 {
    pattern_param((1, 2));
    unsafe { restricted() };
    from_macro();
    returns_result().map_or(0, |()| exported(1))
}
