// The user's function written out again with the C calling convention, as
// both `#[welm]` and `#[zarn]` emit it.
#pragma once

#include "front_end/macro_call.h"
#include "syntax/item.h"
#include "syntax/token_builder.h"

namespace welm {

// «attrs» «vis» «const» «unsafe» extern «abi» fn «ident» () «block»
//
// Qualifiers keep Rust's order; a `safe` qualifier is kept for the compiler
// to reject. A function that already has an ABI clause
// keeps its own `extern "abi"`; any other gets `extern`. `async`, generics,
// the `where` clause and a variadic marker are dropped; inner attributes stay
// at the top of the body, where they were written.
void function_again(TokenBuilder& b, const MacroCall& call,
                    const FunctionItem& function);

}  // namespace welm
