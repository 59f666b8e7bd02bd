// What an expansion reads of one macro call: the item's tokens, the arena
// that holds everything it makes and the options the crate was built with.
// The driver makes it from what the host hands over (driver/macro_call.h).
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

struct ExpansionContext {
  TokenView input;
  Arena& arena;
  Options options;
};

}  // namespace welm
