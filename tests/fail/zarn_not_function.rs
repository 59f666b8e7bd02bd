// #[zarn] on an item that is not a function is a parse error: a compile
// error at the offending token, not a panic of the macro.
use welm::zarn;

#[zarn]
static ON_EXIT: u32 = 1;

#[zarn]
struct Unit;

#[zarn]
pub(crate) const LIMIT: u8 = 1;

// A function without a body.
#[zarn]
fn no_body();
