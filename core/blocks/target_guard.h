// The unsupported-target guard every expansion starts with.
#pragma once

#include "blocks/macro_call.h"
#include "syntax/token_builder.h"

namespace welm {

// `#[cfg(not(any(«supported targets»)))] compile_error!("#[«macro»] is not
// supported on the current target");`, the targets from targets.def.
void unsupported_target_guard(TokenBuilder& b, MacroName macro);

}  // namespace welm
