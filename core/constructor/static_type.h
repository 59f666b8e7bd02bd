// A static's type as the static expansion writes it, six times over: with
// `'static` for every lifetime it leaves out. A static's type may elide
// lifetimes, but the `Deref` implementation's `Target` may not, so `&str`
// is written `&'static str`, which is what the compiler reads in a static.
//
// Parts of the type may arrive as invisible groups from macro fragments
// (`&$l str` with `$l:lifetime`, `&$t` with `$t:ty`). They count as their
// tokens for finding what is elided, and where the compiler would read an
// unwrapped group differently (`& ⟦dyn A + B⟧`), it is put in parentheses.
#pragma once

#include <cstdint>

#include "output/token_builder.h"
#include "parser/item.h"
#include "support/arena.h"
#include "support/array.h"

namespace welm {

class StaticType {
 public:
  // Finds what the type leaves out or needs parenthesised, in one pass. The
  // marks are kept in `arena`; when that runs out, nothing is written.
  StaticType(TokenView input, TokenRange range, Arena& arena);

  // Appends the type. Groups without anything to change, and function
  // signatures (`fn(&str) -> &str`, `Fn(&str)`), which give elided
  // lifetimes their own meaning, are copied unchanged.
  void write(TokenBuilder& b) const;

 private:
  void write_range(TokenBuilder& b, TokenRange range, int depth, bool in_parens) const;
  void write_trees(TokenBuilder& b, TokenRange range, int depth, bool in_parens) const;
  void write_group(TokenBuilder& b, std::uint32_t group, int depth, bool in_parens) const;
  bool is_signature(std::uint32_t group, std::uint32_t begin) const;
  std::uint32_t return_type_end(std::uint32_t i, std::uint32_t end) const;
  bool has(std::uint32_t i, std::uint8_t flag) const {
    return (flags_[i - range_.begin] & flag) != 0;
  }

  TokenView input_;
  TokenRange range_;
  Arena& arena_;
  // Per token of the range: what the writer does with it (kRebuild and
  // the others in static_type.cpp).
  Array<std::uint8_t> flags_;
};

}  // namespace welm
