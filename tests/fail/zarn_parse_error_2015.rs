// edition: 2015
// The compile-error tokens of a parse error resolve `::core` as the macro
// wrote them, so on edition 2015 too the message is what is reported.
extern crate welm;
use welm::zarn;

#[zarn]
static ON_EXIT: u32 = 1;
