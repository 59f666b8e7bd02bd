// What fills the holes of templates. Runs of tokens are written one after
// another into one stream, so the holes of a whole expansion cost one
// allocation, and a run written once (the static's type, a derived name)
// fills any number of holes. A template filled to fill another's hole is
// kept as the template and its holes, and written out only with the
// outermost one, so every token of the output is written once. Everything
// is kept in the call's arena; once it has run out, nothing is emitted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/token_builder.h"
#include "output/token_template.h"
#include "support/arena.h"
#include "support/array.h"
#include "support/span.h"
#include "support/text.h"
#include "tokens/ident.h"

namespace welm {

class Pieces {
 public:
  // Room for what one expansion fills its holes with. `input`: the stream
  // whose tokens copy() and copy_tree() print back, named rather than copied
  // until the output is written (a function's body is written once).
  explicit Pieces(Arena& arena, TokenView input = {})
      : arena_(arena),
        input_(input),
        tokens_(arena),
        b_(tokens_, 256),
        filled_(arena),
        parts_(arena) {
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
  Piece literal(Text text) {
    return write([&](TokenBuilder& b) { b.literal(text); });
  }
  // Input tokens printed back, with their own origins.
  Piece copy(TokenView input, TokenRange range) {
    if (input.data() == input_.data() && input.data() != nullptr) {
      return Piece{Piece::Kind::Input, range.begin, range.end};
    }
    return write([&](TokenBuilder& b) { b.copy(input, range); });
  }
  Piece copy_tree(TokenView input, std::uint32_t index) {
    return copy(input, TokenRange{index, next_tree(input, index)});
  }

  // A template with its holes filled, to fill a hole of another.
  template <typename T>
  Piece fill(const Holes<T>& holes) {
    return fill(T::kTokens, Span<const Piece>(holes.at, T::kHoles));
  }
  Piece fill(Span<const TemplateToken> tokens, Span<const Piece> holes);
  // The pieces one after the other.
  Piece sequence(Span<const Piece> parts);

  // Writes a template with its holes filled, with room for all of it made
  // first (so a large body is copied once); nothing once the arena has run
  // out, when the pieces may name parts that were never kept.
  template <typename T>
  void emit(TokenBuilder& b, const Holes<T>& holes) const {
    if (arena_.failed()) return;
    b.out_.reserve(b.out_.size() + count(T::kTokens, holes.at));
    emit(b, T::kTokens, holes.at);
  }
  void emit(TokenBuilder& b, Span<const TemplateToken> tokens, const Piece* holes) const;
  void emit(TokenBuilder& b, const Piece& piece) const;
  // How many tokens emit() writes.
  std::size_t count(Span<const TemplateToken> tokens, const Piece* holes) const;
  std::size_t count(const Piece& piece) const;

 private:
  struct Filled {
    const TemplateToken* tokens;
    std::uint32_t count;
    // Where its holes start in parts_.
    std::uint32_t holes;
  };

  Arena& arena_;
  TokenView input_;
  TokenStream tokens_;
  TokenBuilder b_;
  Array<Filled> filled_;
  // The holes of the filled templates and the parts of sequences.
  Array<Piece> parts_;
};

}  // namespace welm
