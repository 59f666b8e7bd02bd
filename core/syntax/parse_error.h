// A parse failure, and the result of a step that may fail with one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "syntax/token.h"

namespace welm {

// A parse failure: a message between two input tokens (both the same for an
// error at one token). kNoToken stands for the call site (empty input). The
// driver's refusals of an item or an argument have the same shape.
struct ParseError {
  std::string message;
  std::uint32_t first = kNoToken;
  std::uint32_t last = kNoToken;
};

template <typename T>
using ParseResult = std::variant<T, ParseError>;

}  // namespace welm
