// The check that every message stands in a Rust string literal as it is:
// see messages.h.
#include "blocks/messages.h"

namespace welm::messages {

namespace {

// Whether `text` is a string literal's value as it stands, with nothing to
// escape.
constexpr bool needs_no_escape(Text text) {
  for (char c : text) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

#define WELM_MESSAGE(name, text) \
  static_assert(needs_no_escape(name), #name " is quoted without escapes");
#include "blocks/messages.def"
#undef WELM_MESSAGE

}  // namespace welm::messages
