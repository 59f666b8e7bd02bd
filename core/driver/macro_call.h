// One macro call as the host hands it to the driver: the item's tokens, the
// arena that holds everything the call makes, the options the crate was
// built with and the tokens of the attribute's arguments, which the driver
// reads (driver/arguments.h) into the context the expansions get
// (blocks/expansion_context.h).
#pragma once

#include "blocks/expansion_context.h"
#include "support/arena.h"
#include "tokens/token.h"

namespace welm {

struct MacroCall {
  TokenView input;
  Arena& arena;
  Options options;
  // The tokens inside the attribute's parentheses. Their `source` indexes
  // the host's tokens past the item's, so spans can point at them.
  TokenView arguments = {};
};

}  // namespace welm
