// Reading the attribute's arguments into their record (Arguments,
// blocks/expansion_context.h). Each argument has a rule, found by the word
// it begins with; arguments that begin with no rule's word are ignored.
#pragma once

#include "blocks/expansion_context.h"
#include "parser/parse_error.h"
#include "support/result.h"
#include "tokens/token.h"

namespace welm {

struct ReadArguments {
  // What was given and taken; a refused argument is missing.
  Arguments arguments;
  // An argument that is malformed or out of range; first and last are the
  // `source` of the arguments' tokens, so the error points at them.
  Optional<ParseError> error;
};

// `priority = «integer literal»`, exactly, with a value from
// kLowestPriority to kHighestPriority, when the arguments begin with the
// word `priority`.
ReadArguments read_arguments(TokenView tokens);

}  // namespace welm
