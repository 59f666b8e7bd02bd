// One macro call from start to end, with every failure turned into a value:
// nothing thrown inside the core leaves `expand`.
#pragma once

#include <string>

#include "blocks/macro_call.h"
#include "syntax/token.h"

namespace welm {

enum class ExpandStatus { Expanded, ParseFailed, Aborted };

struct Expansion {
  ExpandStatus status = ExpandStatus::Expanded;
  // The expansion, or the compile-error tokens when the item did not parse.
  TokenStream tokens;
  // The abort message.
  std::string message;
};

Expansion expand(MacroName macro, MacroCall& call) noexcept;

}  // namespace welm
