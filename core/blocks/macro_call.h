// What one macro call works with: its input tokens, the attribute's
// arguments, the storage for texts it makes, and the options the crate was
// built with.
#pragma once

#include <string_view>

#include "syntax/text_arena.h"
#include "syntax/token.h"

namespace welm {

enum class MacroName { Welm, Zarn };

inline std::string_view macro_name_text(MacroName name) {
  return name == MacroName::Welm ? "welm" : "zarn";
}

struct Options {
  // Write `#[used(linker)]` instead of `#[used]` on function constructors.
  bool used_linker = false;
};

struct MacroCall {
  const TokenStream& input;
  TextArena& arena;
  Options options;
  // The tokens inside the attribute's parentheses. Their `source` indexes
  // the host's tokens past the item's, so spans can point at them.
  TokenStream arguments = {};
};

}  // namespace welm
