// The messages of messages.def as named constants: `messages::kName` is the
// text, `message_literals::kName` the same as a Rust string literal, for the
// messages an expansion writes into code (messages.cpp checks that each
// needs no escape, once rather than in every source that includes this).
#pragma once

#include <cstddef>

#include "support/text.h"

namespace welm {

namespace messages {

#define WELM_MESSAGE(name, text) inline constexpr Text name = text;
#include "blocks/messages.def"
#undef WELM_MESSAGE

// Where a message puts what it names.
inline constexpr Text kPlaceholder = "{}";

// The index of kPlaceholder in `message`, or Text::kNotFound.
constexpr std::size_t placeholder_at(Text message) {
  for (std::size_t i = 0; i + kPlaceholder.size() <= message.size(); ++i) {
    if (message.slice(i, kPlaceholder.size()) == kPlaceholder) return i;
  }
  return Text::kNotFound;
}

}  // namespace messages

namespace message_literals {

#define WELM_MESSAGE(name, text) inline constexpr Text name = "\"" text "\"";
#include "blocks/messages.def"
#undef WELM_MESSAGE

}  // namespace message_literals

}  // namespace welm
