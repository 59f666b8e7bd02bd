// Writing a text as a Rust string literal.
#pragma once

#include "support/arena.h"
#include "support/text.h"

namespace welm {

// `text` in double quotes with Rust's escapes for `"`, `\` and control
// characters, as Rust's debug rendering of a string writes it. The result is
// also a valid string literal whose value is `text`.
// The literal is kept in `arena`.
Text quote_string(Text text, Arena& arena);

}  // namespace welm
