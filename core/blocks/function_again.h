// The user's function written out again with the C calling convention, as
// both `#[welm]` and `#[zarn]` emit it.
#pragma once

#include "blocks/expansion_context.h"
#include "output/pieces.h"
#include "output/token_builder.h"
#include "parser/item.h"

namespace welm {

// The function again (function_again.rs.in), its tokens printed back from
// the input.
Piece function_again(Pieces& p, const ExpansionContext& call, const FunctionItem& function);

// `unsafe` for a generated caller that is unsafe (`unsafe extern "C" fn`
// for a safe function, `extern "C" fn` for an `unsafe` one, whose call
// then stands in an `unsafe` block of its own), else nothing.
Piece caller_unsafety(Pieces& p, const FunctionItem& function);
// The call of the function (function_call.rs.in), as the generated
// function's value.
Piece call_function(Pieces& p, const ExpansionContext& call, const FunctionItem& function);

}  // namespace welm
