// Rust identifiers: Unicode classes, keywords (keywords.h), and reading a text as exactly
// one identifier.
#pragma once

#include <string_view>

#include "syntax/keywords.h"
#include "syntax/parse_error.h"

namespace welm {

bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);

// Whether `name` may be written raw, r#name: not `crate`, `self`, `super`,
// `Self` or `_`.
bool can_be_raw(std::string_view name);

struct ParsedIdent {
  std::string_view name;  // without the r# prefix
  bool is_raw = false;
};

// Reads `text` as exactly one identifier (optionally raw, `r#name`): one
// identifier token that is not a keyword, with nothing left over. `crate`,
// `self`, `super` and `Self` cannot be raw.
ParseResult<ParsedIdent> parse_ident(std::string_view text);

}  // namespace welm
