// The storage for the texts of tokens made during one call.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace welm {

// Owns the texts that tokens made during one call point into. A deque keeps
// every string at a fixed address as more are added.
class TextArena {
 public:
  std::string_view keep(std::string text) { return strings_.emplace_back(std::move(text)); }

 private:
  std::deque<std::string> strings_;
};

}  // namespace welm
