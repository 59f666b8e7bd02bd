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

// A template written out: its tokens, or none and `complete` false when a
// hole or a sequence's part had no value, a fault of the code that fills the
// template (the driver reports it as an internal error).
struct Written {
  TokenStream tokens;
  bool complete = true;
};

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

  // A template with its holes filled, written into a stream of the arena
  // with room for all of it made first (so a large body is copied once);
  // nothing once the arena has run out, when the pieces may name parts that
  // were never kept, and nothing, not complete, when a piece is unset.
  template <typename T>
  Written write_out(const Holes<T>& holes) const {
    Written out{TokenStream(arena_)};
    if (arena_.failed()) return out;
    const std::size_t size = count(T::kTokens, holes.at);
    if (size == kUnfilled) {
      out.complete = false;
      return out;
    }
    TokenBuilder b(out.tokens, size);
    emit(b, T::kTokens, holes.at);
    return out;
  }
  // Writes a template with its holes filled, or a piece; an unset piece
  // writes nothing.
  void emit(TokenBuilder& b, Span<const TemplateToken> tokens, const Piece* holes) const;
  void emit(TokenBuilder& b, const Piece& piece) const;
  // How many tokens emit() writes, or kUnfilled when a piece it reaches is
  // unset.
  static constexpr std::size_t kUnfilled = static_cast<std::size_t>(-1);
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
