// What one macro call works with: its input tokens, the attribute's
// arguments, the arena that holds everything it makes, and the options the
// crate was built with.
#pragma once

#include "support/arena.h"
#include "support/text.h"
#include "tokens/token.h"

namespace welm {

enum class MacroName { Welm, Zarn };

inline Text macro_name_text(MacroName name) { return name == MacroName::Welm ? "welm" : "zarn"; }

struct Options {
  // Write `#[used(linker)]` instead of `#[used]` on function constructors.
  bool used_linker = false;
};

struct MacroCall {
  TokenView input;
  Arena& arena;
  Options options;
  // The tokens inside the attribute's parentheses. Their `source` indexes
  // the host's tokens past the item's, so spans can point at them.
  TokenView arguments = {};
};

}  // namespace welm
