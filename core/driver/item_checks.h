// The checks an item passes before it is expanded, for both macros.
#pragma once

#include "blocks/macro_call.h"
#include "syntax/item.h"

namespace welm {

// Returns if the function has no visibility, no parameters and no return
// type; aborts with the first failed check's message otherwise.
void check_function_item(MacroName macro, const FunctionItem& function);

// Aborts for a `static mut` item, then for an attribute whose path has a
// segment `no_mangle`.
void check_static_item(const MacroCall& call, const StaticItem& item);

}  // namespace welm
