// The Rust lexer: source text to tokens, as the compiler would hand them to
// a procedural macro. Used by the command-line tool and by the tests; the
// macros themselves receive tokens that the compiler has already lexed.
#pragma once

#include <string_view>

#include "parser/parse_error.h"
#include "support/arena.h"
#include "support/standard.h"
#include "tokens/token.h"

namespace welm {

// Lexes `source` into one token stream. Every token gets origin Input and
// `source` equal to its own index, so the stream can stand for the input of
// a macro call. Comments are dropped; doc comments become `#[doc = "..."]`
// (`#![doc = "..."]` for inner ones) as the compiler does. Texts point into
// `source` or into `arena`. On failure the error's message says what is
// wrong and where ("line L, column C: ..."); its token indices are kNoToken.
ParseResult<TokenStream> lex(std::string_view source, Arena& arena);

}  // namespace welm
