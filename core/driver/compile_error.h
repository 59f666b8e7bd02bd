// Compile-error tokens: how an item that does not parse, a refused item and a
// refused argument are reported.
#pragma once

#include "driver/macro_call.h"
#include "output/pieces.h"
#include "parser/parse_error.h"
#include "tokens/token.h"

namespace welm {

// `:: core :: compile_error ! { "message" }` for the error. The path and `!`
// carry the location of the error's first token, the braces and the message
// that of its last, both resolved at the call site: `::core` then resolves in
// every edition, and with the two ends in one context the compiler reports
// the error over the whole run between them.
Written compile_error_tokens(MacroCall& call, const ParseError& error);

}  // namespace welm
