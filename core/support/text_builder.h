// A text built piece by piece in the arena: the characters of one new
// token's text (a derived name, a quoted message), or the output's text.
#pragma once

#include <cstddef>

#include "support/array.h"
#include "support/text.h"

namespace welm {

class TextBuilder {
 public:
  explicit TextBuilder(Arena& arena) : chars_(arena) {}
  TextBuilder(Arena& arena, std::size_t room) : chars_(arena) { chars_.reserve(room); }

  TextBuilder& operator+=(Text text) {
    chars_.append(Span<const char>(text.data(), text.size()));
    return *this;
  }
  TextBuilder& operator+=(char c) {
    chars_.push_back(c);
    return *this;
  }
  bool reserve(std::size_t room) { return chars_.reserve(room); }
  std::size_t size() const { return chars_.size(); }

  // What was built so far. It stays valid as long as the arena, but shows
  // only the characters built up to now.
  Text text() const { return Text(chars_.data(), chars_.size()); }

 private:
  Array<char> chars_;
};

}  // namespace welm
