// A range of a token stream: index ranges into the stream, half-open,
// [begin, end).
#pragma once

#include <cstdint>

#include "tokens/token.h"

namespace welm {

struct TokenRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool empty() const { return begin == end; }
};

// Whether `range` of `s` holds exactly one token tree.
inline bool is_one_tree(TokenView s, TokenRange range) {
  return range.begin < range.end && next_tree(s, range.begin) == range.end;
}

// The first token of the last tree of a range that is not empty, so that
// [range.begin, last_tree] names the range by its two ends.
inline std::uint32_t last_tree(TokenView s, TokenRange range) {
  std::uint32_t last = range.begin;
  for (std::uint32_t i = range.begin; i < range.end; i = next_tree(s, i)) last = i;
  return last;
}

}  // namespace welm
