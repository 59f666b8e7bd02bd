// Writing a text as a Rust string literal.
#pragma once

#include <string>
#include <string_view>

namespace welm {

// `text` in double quotes with Rust's escapes for `"`, `\` and control
// characters, as Rust's debug rendering of a string writes it. The result is
// also a valid string literal whose value is `text`.
std::string quote_string(std::string_view text);

}  // namespace welm
