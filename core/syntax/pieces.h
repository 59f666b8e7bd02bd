// What fills the holes of templates. Runs of tokens are written one after
// another into one stream, so the holes of a whole expansion cost one
// allocation, and a run written once (the static's type, a derived name)
// fills any number of holes. A template filled to fill another's hole is
// kept as the template and its holes, and written out only with the
// outermost one, so every token of the output is written once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "syntax/ident.h"
#include "syntax/token_builder.h"
#include "syntax/token_template.h"

namespace welm {

class Pieces {
 public:
  // Room for what one expansion fills its holes with. `input`: the stream
  // whose tokens copy() and copy_tree() print back, named rather than copied
  // until the output is written (a function's body is written once).
  explicit Pieces(const TokenStream* input = nullptr) : input_(input), b_(tokens_, 256) {
    filled_.reserve(16);
    parts_.reserve(64);
  }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;

  // The run of whatever `write` appends.
  template <typename Write>
  Piece write(Write&& write) {
    auto begin = static_cast<std::uint32_t>(tokens_.size());
    write(b_);
    return Piece{Piece::Kind::Tokens, begin, static_cast<std::uint32_t>(tokens_.size())};
  }
  Piece ident(const ParsedIdent& id) {
    return write([&](TokenBuilder& b) { b.ident(id.name, id.is_raw); });
  }
  Piece literal(std::string_view text) {
    return write([&](TokenBuilder& b) { b.literal(text); });
  }
  // Input tokens printed back, with their own origins.
  Piece copy(const TokenStream& input, TokenRange range) {
    if (&input == input_) return Piece{Piece::Kind::Input, range.begin, range.end};
    return write([&](TokenBuilder& b) { b.copy(input, range); });
  }
  Piece copy_tree(const TokenStream& input, std::uint32_t index) {
    return copy(input, TokenRange{index, next_tree(input, index)});
  }

  // A template with its holes filled, to fill a hole of another.
  template <typename T>
  Piece fill(const Holes<T>& holes) {
    return fill(T::kTokens, sizeof(T::kTokens) / sizeof(T::kTokens[0]), holes.at, T::kHoles);
  }
  Piece fill(const TemplateToken* tokens, std::size_t count, const Piece* holes,
             std::size_t hole_count);
  // The pieces one after the other.
  Piece sequence(const Piece* parts, std::size_t count);

  // Writes a template with its holes filled.
  template <typename T>
  void emit(TokenBuilder& b, const Holes<T>& holes) const {
    emit(b, T::kTokens, sizeof(T::kTokens) / sizeof(T::kTokens[0]), holes.at);
  }
  void emit(TokenBuilder& b, const TemplateToken* tokens, std::size_t count,
            const Piece* holes) const;
  void emit(TokenBuilder& b, const Piece& piece) const;

 private:
  struct Filled {
    const TemplateToken* tokens;
    std::uint32_t count;
    // Where its holes start in parts_.
    std::uint32_t holes;
  };

  const TokenStream* input_;
  TokenStream tokens_;
  TokenBuilder b_;
  std::vector<Filled> filled_;
  // The holes of the filled templates and the parts of sequences.
  std::vector<Piece> parts_;
};

}  // namespace welm
