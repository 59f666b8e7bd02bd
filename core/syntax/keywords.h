// The Rust keywords, from keywords.def, and the sets the core asks about.
#pragma once

#include <string_view>

namespace welm {

// Strict, reserved and edition keywords of every edition (`fn`, `async`,
// `gen`, ...), which cannot be plain identifiers. `_` is not an identifier
// either, and is no keyword.
bool is_keyword(std::string_view word);

// A keyword in every edition: not `async`, `await`, `dyn`, `gen` or `try`,
// which are names in older editions.
bool is_strict_keyword(std::string_view word);

// `crate`, `self`, `super` or `Self`: keywords that are path segments.
bool is_path_keyword(std::string_view word);

}  // namespace welm
