// The item parser: one Rust item from a token stream, of any kind, or one
// function item. Bodies and initial expressions are taken as balanced token
// runs (the compiler parses them again); everything else, types included, is
// parsed fully. Depth is bounded: nesting beyond a fixed limit is a clean
// parse error, never a stack overflow.
#pragma once

#include "parser/item.h"
#include "support/arena.h"
#include "tokens/token.h"

namespace welm {

// The whole of `input` as one item of any kind. Tokens left after a complete
// item fail with "unexpected token" at the first left-over token. The item's
// lists are kept in `arena`; when it runs out, the result means nothing and
// the caller sees arena.failed().
ParseResult<Item> parse_item(TokenView input, Arena& arena);

// The whole of `input` as one function item with a body; any other item is a
// parse error.
ParseResult<FunctionItem> parse_function_item(TokenView input, Arena& arena);

}  // namespace welm
