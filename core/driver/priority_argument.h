// Reading `priority = N` from the attribute's arguments. Arguments that do
// not begin with the word `priority` are ignored.
#pragma once

#include <cstdint>

#include "parser/parse_error.h"
#include "support/result.h"
#include "tokens/token.h"

namespace welm {

struct PriorityArgument {
  // 0 when no priority was given or it was refused.
  std::uint32_t priority = 0;
  // A priority argument that is malformed or out of range; first and last are
  // the `source` of the arguments' tokens, so the error points at them.
  Optional<ParseError> error;
};

// The arguments are a priority when they begin with the word `priority`;
// then they must be exactly `priority = «integer literal»` with a value from
// kLowestPriority to kHighestPriority.
PriorityArgument read_priority_argument(TokenView arguments);

}  // namespace welm
