// One macro call from start to end, with every outcome a value: nothing in
// the core throws, and memory running out is the call arena's failure,
// which `expand` reports.
#pragma once

#include "driver/macro_call.h"
#include "support/text.h"
#include "tokens/token.h"

namespace welm {

enum class ExpandStatus {
  Expanded,
  // The item does not parse: the tokens are the compile error alone.
  ParseFailed,
  // The macro refuses the item: the tokens are the compile error, then the
  // item as written.
  Refused,
  // A fault inside the core that no input explains (memory ran out, a
  // template hole without a value): only a message.
  InternalError
};

struct Expansion {
  ExpandStatus status = ExpandStatus::Expanded;
  TokenStream tokens;
  // The internal error's message, a constant text.
  Text message;
};

Expansion expand(MacroName macro, MacroCall& call);

}  // namespace welm
