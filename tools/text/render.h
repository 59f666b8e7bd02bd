// Printing a token stream: as Rust source text, for people reading an
// expansion, and as one line per token, for token-exact tests.
#pragma once

#include <string>

#include "support/standard.h"
#include "tokens/token.h"

namespace welm {

// Rust source text: tokens separated by blanks (none after a joint
// punctuation character), a line break after each top-level item and
// attribute. Invisible groups print their contents only.
std::string render_source(TokenView tokens);

// One line per token: kind, text, spacing for punctuation, and where its span
// comes from; groups as `open` and `close` lines around their contents.
//   ident fn call_site
//   punct : joint call_site
//   open { input:12
//   close }
std::string render_token_lines(TokenView tokens);

}  // namespace welm
