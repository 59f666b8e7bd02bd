// A parse failure, and the result of a step that may fail with one.
#pragma once

#include <cstdint>

#include "support/result.h"
#include "support/text.h"
#include "tokens/token.h"

namespace welm {

// A parse failure: a message between two input tokens (both the same for an
// error at one token). kNoToken stands for the call site (empty input). The
// driver's refusals of an item or an argument have the same shape.
struct ParseError {
  // A constant text or one in the call's arena.
  Text message;
  std::uint32_t first = kNoToken;
  std::uint32_t last = kNoToken;
};

template <typename T>
using ParseResult = Result<T, ParseError>;

}  // namespace welm
