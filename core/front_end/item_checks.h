// The shape test both macros apply to a function item before expanding it.
#pragma once

#include "blocks/macro_call.h"
#include "syntax/item.h"

namespace welm {

// Returns if the function has no visibility, no parameters and no return
// type; aborts with the first failed check's message otherwise.
void validate_item(MacroName macro, const FunctionItem& function);

}  // namespace welm
