// Templates: the tokens an expansion writes, as constant tables generated
// from readable Rust source with named holes (the .rs.in files beside the
// code that fills them; tools/templates/ turns each into the .rs.inc file
// the code includes). A hole is written `#name` and filled with a run of
// tokens, possibly empty, that keep their own origins; every other token of
// a template carries the call-site origin and the spacing it was written
// with.
#pragma once

#include <cstdint>

#include "support/text.h"
#include "tokens/token.h"

namespace welm {

enum class TemplateOp : std::uint8_t { Ident, RawIdent, Punct, Literal, Open, Close, Hole };

// A plain aggregate, its text as characters and their count, so that the
// generated tables of thousands of records cost the compiler little.
struct TemplateToken {
  TemplateOp op;
  // Punct: its Spacing; Open: its Delimiter; Hole: its index.
  std::uint8_t arg;
  // Ident, Punct, Literal: the text (an identifier without r#), `size`
  // characters at `chars`.
  std::uint32_t size;
  const char* chars;

  constexpr Text text() const { return Text(chars, size); }
};

constexpr TemplateToken template_token(TemplateOp op, std::uint8_t arg, Text text = {}) {
  return TemplateToken{op, arg, static_cast<std::uint32_t>(text.size()), text.data()};
}

// What fills a hole (output/pieces.h): a run of tokens written before, a
// template filled before, or a sequence of such pieces. A piece starts
// unset, and a template written out with an unset hole (or a sequence with
// an unset part) is no output (Pieces::write_out); a hole that is meant to
// stay empty is filled with Piece::empty().
struct Piece {
  enum class Kind : std::uint8_t { Unset, Tokens, Input, Template, Sequence };
  Kind kind = Kind::Unset;
  // Tokens: the range of the pieces' stream; Input: the range of the input
  // stream; Template: [index, index + 1) of the filled templates; Sequence:
  // the range of the pieces' parts.
  std::uint32_t begin = 0;
  std::uint32_t end = 0;

  // No tokens, on purpose.
  static constexpr Piece empty() { return Piece{Kind::Tokens, 0, 0}; }
};

// A generated template has `kTokens`, its records, and `Hole`, an enum of
// its holes in the order they first appear, ending in `kHoles`.
// Every hole starts unset.
template <typename T>
struct Holes {
  Piece& operator[](typename T::Hole hole) { return at[hole]; }
  // One more than needed: a template without holes has `kHoles` 0.
  Piece at[T::kHoles + 1];
};

// Templates nest their groups no deeper than this (the generator checks),
// so filling one needs no allocation for the open groups.
inline constexpr int kMaxTemplateDepth = 32;

}  // namespace welm
