// Rust identifiers read from text: the Unicode XID classes, and reading a
// text as exactly one identifier. The macros never do either (the compiler
// hands them identifiers already lexed); the lexer and the tests do.
#pragma once

#include <string_view>

#include "parser/parse_error.h"
#include "support/arena.h"
#include "support/standard.h"
#include "tokens/ident.h"
#include "tokens/keywords.h"

namespace welm {

// Strict, reserved and edition keywords of every edition (`fn`, `async`,
// `gen`, ...), which cannot be plain identifiers. `_` is not an identifier
// either, and is no keyword.
inline bool is_keyword(std::string_view word) { return keyword_set(word) != KeywordSet::None; }

bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);

// Whether `name` may be written raw, r#name: not `crate`, `self`, `super`,
// `Self` or `_`.
bool can_be_raw(std::string_view name);

// Reads `text` as exactly one identifier (optionally raw, `r#name`): one
// identifier token that is not a keyword, with nothing left over. `crate`,
// `self`, `super` and `Self` cannot be raw.
// Error messages are kept in `arena`.
ParseResult<ParsedIdent> parse_ident(std::string_view text, Arena& arena);

}  // namespace welm
