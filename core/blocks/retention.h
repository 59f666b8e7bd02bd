// The retention attribute of a registration static.
#pragma once

#include "blocks/macro_call.h"
#include "syntax/token_builder.h"

namespace welm {

// `#[used]`, or `#[used(linker)]` when the crate is built with `used_linker`.
void function_retention(TokenBuilder& b, const Options& options);
// `#[used]`.
void plain_retention(TokenBuilder& b);

}  // namespace welm
