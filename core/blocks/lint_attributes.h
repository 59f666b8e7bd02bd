// The lint attributes of a registration static.
#pragma once

#include "syntax/token_builder.h"

namespace welm {

// `#[allow(non_upper_case_globals, non_snake_case)] #[doc(hidden)]`.
void function_lint_attributes(TokenBuilder& b);
// `#[allow(non_upper_case_globals)]`.
void plain_lint_attributes(TokenBuilder& b);

}  // namespace welm
