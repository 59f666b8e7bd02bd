// Walking a token stream with the stack of the groups open at each token,
// and the check that a stream's groups nest, which the walk relies on.
#pragma once

#include <cstdint>

#include "support/arena.h"
#include "support/array.h"
#include "tokens/token.h"

namespace welm {

// The groups around the current token, outermost first, as token indices.
using OpenGroups = Array<std::uint32_t>;

// Visits the tokens [begin, end) in order. `visit(i, open)` sees each token
// with the groups around it and returns whether to enter it: for a group,
// true visits its inner tokens next, false skips its whole tree. When the
// walk reaches the end of an entered group, `close(group)` is called for it,
// innermost first, before the next token is visited (and at `end`). The
// groups of [begin, end) must nest (first_unnested_group). The stack is kept
// in `arena`; when it runs out, a group that does not fit is entered without
// being on the stack (the walk stays in bounds, and the caller sees
// arena.failed()).
template <typename Visit, typename Close>
void walk_tokens(TokenView s, std::uint32_t begin, std::uint32_t end, Arena& arena, Visit&& visit,
                 Close&& close) {
  OpenGroups open(arena);
  std::uint32_t i = begin;
  for (;;) {
    while (!open.empty() && s[open.back()].end <= i) {
      close(open.back());
      open.pop_back();
    }
    if (i >= end) break;
    const bool enter = visit(i, static_cast<const OpenGroups&>(open));
    if (enter && s[i].kind == TokenKind::Group) {
      open.push_back(i);
      ++i;
    } else {
      i = next_tree(s, i);
    }
  }
}

// The first of `count` tokens (or records) that is a group whose end is not
// after it and inside its parent group, kNoToken when every group nests.
// `group_end(i, end)` says whether token i is a group and sets its end. When
// `arena` runs out, the group that does not fit is the answer.
template <typename GroupEnd>
std::uint32_t first_unnested_group(std::uint32_t count, Arena& arena, GroupEnd&& group_end) {
  // Ends of the groups that enclose token i, innermost last.
  Array<std::uint32_t> ends(arena);
  for (std::uint32_t i = 0; i < count; ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    std::uint32_t end = 0;
    if (!group_end(i, end)) continue;
    const std::uint32_t limit = ends.empty() ? count : ends.back();
    if (end <= i || end > limit || !ends.push_back(end)) return i;
  }
  return kNoToken;
}

// The same for a token stream.
inline std::uint32_t first_unnested_group(TokenView s, Arena& arena) {
  return first_unnested_group(static_cast<std::uint32_t>(s.size()), arena,
                              [&](std::uint32_t i, std::uint32_t& end) {
                                end = s[i].end;
                                return s[i].kind == TokenKind::Group;
                              });
}

}  // namespace welm
