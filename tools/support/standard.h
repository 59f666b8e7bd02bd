// The core's texts beside the standard library's strings, for the tools and
// tests (the core itself has no standard strings): appending a text to a
// string and printing one. A text converts to a string or a string view by
// name, `std::string(text)`, and any standard string converts to a text.
// Also a text copied into an arena, and the value or the error of a result,
// as a pointer that is null when the result holds the other.
#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/arena.h"
#include "support/result.h"
#include "support/text.h"

namespace welm {

inline std::string& operator+=(std::string& out, Text text) {
  return out.append(text.data(), text.size());
}

inline std::string operator+(std::string out, Text text) { return out += text; }

// Comparisons with the standard views and C strings, which would otherwise
// be ambiguous between the text's and the view's operators. Templates that
// take only a text itself, so that they never compete with the view's own
// comparisons with literals.
template <typename T, typename = std::enable_if_t<std::is_same_v<T, Text>>>
bool operator==(const T& a, std::string_view b) {
  return a == Text(b.data(), b.size());
}
template <typename T, typename = std::enable_if_t<std::is_same_v<T, Text>>>
bool operator==(std::string_view a, const T& b) {
  return b == Text(a.data(), a.size());
}
template <typename T, typename = std::enable_if_t<std::is_same_v<T, Text>>>
bool operator!=(const T& a, std::string_view b) {
  return !(a == b);
}
template <typename T, typename = std::enable_if_t<std::is_same_v<T, Text>>>
bool operator!=(std::string_view a, const T& b) {
  return !(b == a);
}
template <typename T, typename = std::enable_if_t<std::is_same_v<T, Text>>>
bool operator==(const T& a, const char* b) {
  return a == Text(b, std::strlen(b));
}

inline std::ostream& operator<<(std::ostream& out, Text text) {
  return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A copy of `text` that lives as long as `arena`; empty once it has failed.
inline Text keep(Arena& arena, Text text) {
  if (text.empty()) return Text();
  void* copy = arena.allocate(text.size(), 1);
  if (copy == nullptr) return Text();
  std::memcpy(copy, text.data(), text.size());
  return Text(static_cast<const char*>(copy), text.size());
}

template <typename T, typename Error>
const Error* error_of(const Result<T, Error>& result) {
  return result.ok() ? nullptr : &result.error();
}

template <typename T, typename Error>
T* value_of(Result<T, Error>& result) {
  return result.ok() ? &result.value() : nullptr;
}

}  // namespace welm
