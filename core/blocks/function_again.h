// The user's function written out again with the C calling convention, as
// both `#[welm]` and `#[zarn]` emit it.
#pragma once

#include "blocks/macro_call.h"
#include "syntax/item.h"
#include "syntax/pieces.h"
#include "syntax/token_builder.h"

namespace welm {

// «attrs» «vis» «default» «const» «unsafe» extern «abi» fn «ident» () «block»
//
// Qualifiers keep Rust's order; `default` and `safe` qualifiers are kept
// for the compiler to reject. A function that already has an ABI clause
// keeps its own `extern "abi"`; any other gets `extern`. `async`, generics,
// the `where` clause and a variadic marker are dropped; inner attributes stay
// at the top of the body, where they were written.
void function_again(TokenBuilder& b, const MacroCall& call, const FunctionItem& function);

// `unsafe` for a generated caller that is unsafe (`unsafe extern "C" fn`
// for a safe function, `extern "C" fn` for an `unsafe` one, whose call
// then stands in an `unsafe` block of its own), else nothing.
TokenRange caller_unsafety(Pieces& p, const FunctionItem& function);
// The call of the function (function_call.rs.in), as a statement or as a
// value.
TokenRange call_function(Pieces& p, const MacroCall& call, const FunctionItem& function,
                         bool statement);

}  // namespace welm
