// A static's type as the static expansion writes it, six times over: with
// `'static` for every lifetime it leaves out. A static's type may elide
// lifetimes, but the `Deref` implementation's `Target` may not, so `&str`
// is written `&'static str`, which is what the compiler reads in a static.
#pragma once

#include <cstdint>
#include <vector>

#include "syntax/item.h"
#include "syntax/token_builder.h"

namespace welm {

class StaticType {
 public:
  // Finds the groups of the type that hold an elided lifetime, in one pass.
  StaticType(const TokenStream& input, TokenRange range);

  // Appends the type. Groups without an elided lifetime, and function
  // signatures (`fn(&str) -> &str`, `Fn(&str)`), which give elided
  // lifetimes their own meaning, are copied unchanged.
  void write(TokenBuilder& b) const;

 private:
  void write_range(TokenBuilder& b, TokenRange range, int depth) const;
  void write_trees(TokenBuilder& b, TokenRange range, int depth) const;
  bool is_signature(std::uint32_t group, std::uint32_t begin) const;
  std::uint32_t return_type_end(std::uint32_t i, std::uint32_t end) const;
  bool marked(std::uint32_t group) const { return elided_[group - range_.begin] != 0; }

  const TokenStream& input_;
  TokenRange range_;
  // Per token of the range: a group whose subtree holds `&` without a
  // lifetime, or `'_`.
  std::vector<std::uint8_t> elided_;
};

}  // namespace welm
