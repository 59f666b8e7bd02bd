// The checks an item passes before it is expanded, for both macros.
#pragma once

#include "driver/macro_call.h"
#include "parser/item.h"
#include "parser/parse_error.h"
#include "support/result.h"

namespace welm {

// A refused item: the compile error at what it is about, and the tokens the
// item is written back without (a refused attribute, which left in would be
// a second error: `#[thread_local]` is unstable, `#[no_mangle]` unsafe in
// edition 2024); empty when it is written back whole.
struct Refusal {
  ParseError error;
  TokenRange without;
};

// The first check the function fails, as a refusal at what it is about: the
// visibility, the parameter list, the return type (`->` through the type).
// Nothing when the function has none of them.
Optional<Refusal> check_function_item(MacroName macro, TokenView input,
                                      const FunctionItem& function);

// A `static mut` item is refused at `mut`, then an attribute whose path has a
// segment `no_mangle` or `thread_local`, at the attribute (`#` through its
// brackets), which the item is written back without.
Optional<Refusal> check_static_item(const MacroCall& call, const StaticItem& item);

}  // namespace welm
