// One macro call from start to end, with every outcome a value: nothing
// thrown inside the core leaves `expand`.
#pragma once

#include <string>

#include "blocks/macro_call.h"
#include "syntax/token.h"

namespace welm {

enum class ExpandStatus {
  Expanded,
  // The item does not parse: the tokens are the compile error alone.
  ParseFailed,
  // The macro refuses the item: the tokens are the compile error, then the
  // item as written.
  Refused,
  // A fault inside the core that no input explains (memory ran out): only a
  // message.
  InternalError
};

struct Expansion {
  ExpandStatus status = ExpandStatus::Expanded;
  TokenStream tokens;
  // The internal error's message.
  std::string message;
};

Expansion expand(MacroName macro, MacroCall& call) noexcept;

}  // namespace welm
