// What kind of token a token is: the tests the parser and the expansions that
// read the user's tokens (expression, static type) share.
#pragma once

#include "tokens/token.h"

namespace welm {

// The one-character punctuation `c`.
inline bool is_punct(const Token& t, char c) {
  return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c;
}

// The identifier `text`, not written raw: a keyword or a reserved word such
// as `_` as the compiler reads it.
inline bool is_word(const Token& t, Text text) {
  return t.kind == TokenKind::Ident && !t.is_raw && t.text == text;
}

// An invisible group: a `macro_rules!` fragment as it reaches a procedural
// macro.
inline bool is_invisible_group(const Token& t) {
  return t.kind == TokenKind::Group && t.delimiter == Delimiter::None;
}

}  // namespace welm
