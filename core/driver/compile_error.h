// Compile-error tokens: how an item that does not parse is reported.
#pragma once

#include "blocks/macro_call.h"
#include "syntax/parse_error.h"
#include "syntax/token.h"

namespace welm {

// `:: core :: compile_error ! { "message" }` for the parse error. The path
// and `!` carry the location of the error's first token resolved at the call
// site (so `::core` resolves in every edition); the braces and the message
// carry the span of its last token.
TokenStream compile_error_tokens(MacroCall& call, const ParseError& error);

}  // namespace welm
