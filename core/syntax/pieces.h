// The runs of tokens that fill a template's holes. They are written one after
// another into one stream, each run a range of it, so the holes of a whole
// expansion cost one allocation, and a run written once (the static's type,
// a derived name) fills any number of holes.
#pragma once

#include <string_view>

#include "syntax/ident.h"
#include "syntax/token_builder.h"
#include "syntax/token_template.h"

namespace welm {

class Pieces {
 public:
  Pieces() : b_(tokens_, 256) {}
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;

  const TokenStream& tokens() const { return tokens_; }

  // The run of whatever `write` appends.
  template <typename Write>
  TokenRange write(Write&& write) {
    auto begin = static_cast<std::uint32_t>(tokens_.size());
    write(b_);
    return TokenRange{begin, static_cast<std::uint32_t>(tokens_.size())};
  }
  // A template filled from runs written before: a run that fills a hole of
  // a larger one.
  template <typename T>
  TokenRange fill(const Holes<T>& holes) {
    return write([&](TokenBuilder& b) { b.fill<T>(tokens_, holes); });
  }

  TokenRange ident(const ParsedIdent& id) {
    return write([&](TokenBuilder& b) { b.ident(id.name, id.is_raw); });
  }
  TokenRange literal(std::string_view text) {
    return write([&](TokenBuilder& b) { b.literal(text); });
  }
  // Input tokens printed back, with their own origins.
  TokenRange copy(const TokenStream& input, TokenRange range) {
    return write([&](TokenBuilder& b) { b.copy(input, range); });
  }
  TokenRange copy_tree(const TokenStream& input, std::uint32_t index) {
    return write([&](TokenBuilder& b) { b.copy_tree(input, index); });
  }

 private:
  TokenStream tokens_;
  TokenBuilder b_;
};

}  // namespace welm
