// The messages of messages.def as named constants: `messages::kName` is the
// text, `message_literals::kName` the same as a Rust string literal, for the
// messages an expansion writes into code.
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

// Whether `text` is a string literal's value as it stands, with nothing to
// escape.
constexpr bool needs_no_escape(Text text) {
  for (char c : text) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

#define WELM_MESSAGE(name, text) \
  static_assert(needs_no_escape(name), #name " is quoted without escapes");
#include "blocks/messages.def"
#undef WELM_MESSAGE

}  // namespace messages

namespace message_literals {

#define WELM_MESSAGE(name, text) inline constexpr Text name = "\"" text "\"";
#include "blocks/messages.def"
#undef WELM_MESSAGE

}  // namespace message_literals

}  // namespace welm
