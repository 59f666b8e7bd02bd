// What fills the holes of templates: see pieces.h.
#include "syntax/pieces.h"

namespace welm {

// Records the template without writing any output. The holes are copied into `parts_`, so the
// caller's array may go away, but `tokens` is kept as a pointer and must live until the piece is
// emitted.
Piece Pieces::fill(const TemplateToken* tokens, std::size_t count, const Piece* holes,
                   std::size_t hole_count) {
  // An index rather than a pointer, since `parts_` may move as it grows. With 3 parts stored, hole
  // 1 of this template is parts_[3 + 1].
  auto at = static_cast<std::uint32_t>(parts_.size());
  parts_.insert(parts_.end(), holes, holes + hole_count);
  auto index = static_cast<std::uint32_t>(filled_.size());
  filled_.push_back(Filled{tokens, static_cast<std::uint32_t>(count), at});
  return Piece{Piece::Kind::Template, index, index + 1};
}

Piece Pieces::sequence(const Piece* parts, std::size_t count) {
  auto begin = static_cast<std::uint32_t>(parts_.size());
  parts_.insert(parts_.end(), parts, parts + count);
  return Piece{Piece::Kind::Sequence, begin, static_cast<std::uint32_t>(parts_.size())};
}

void Pieces::emit(TokenBuilder& b, const Piece& piece) const {
  switch (piece.kind) {
    case Piece::Kind::Tokens:
      b.append(tokens_, TokenRange{piece.begin, piece.end});
      break;
    case Piece::Kind::Input:
      // Only copy() makes this kind, and only when its input is the stream at `input_`, so the
      // pointer is not null here.
      b.copy(*input_, TokenRange{piece.begin, piece.end});
      break;
    case Piece::Kind::Template: {
      const Filled& f = filled_[piece.begin];
      // The holes may be templates or sequences themselves, so this recurses. Emitting adds
      // nothing to `parts_`, so the pointer into it stays valid.
      emit(b, f.tokens, f.count, parts_.data() + f.holes);
      break;
    }
    case Piece::Kind::Sequence:
      for (std::uint32_t i = piece.begin; i < piece.end; ++i) emit(b, parts_[i]);
      break;
  }
}

void Pieces::emit(TokenBuilder& b, const TemplateToken* tokens, std::size_t count,
                  const Piece* holes) const {
  // The templates' groups nest no deeper than kMaxTemplateDepth (the
  // generator checks), and a hole's tokens close their own groups.
  std::size_t open[kMaxTemplateDepth];
  int depth = 0;
  // No reserve here: an exact one after a large body would copy the whole
  // output again for every template that follows it.
  TokenStream& out = b.out_;
  for (std::size_t i = 0; i < count; ++i) {
    const TemplateToken& t = tokens[i];
    if (t.op == TemplateOp::Hole) {
      emit(b, holes[t.arg]);
      continue;
    }
    if (t.op == TemplateOp::Close) {
      // `open` holds indices, not references, because the tokens written since may have moved the
      // stream's storage.
      std::size_t group = open[--depth];
      // The end counts what the holes wrote too: a group at index 10 around a hole of 3 tokens
      // gets end 14.
      out[group].end = static_cast<std::uint32_t>(out.size());
      continue;
    }
    Token& token = out.emplace_back();
    token.text = t.text;
    switch (t.op) {
      case TemplateOp::Ident:
      case TemplateOp::RawIdent:
        token.kind = TokenKind::Ident;
        token.is_raw = t.op == TemplateOp::RawIdent;
        break;
      case TemplateOp::Punct:
        token.kind = TokenKind::Punct;
        // The meaning of `arg` depends on the op: a spacing here, a delimiter for Open, the hole's
        // number for Hole.
        token.spacing = static_cast<Spacing>(t.arg);
        break;
      case TemplateOp::Literal:
        token.kind = TokenKind::Literal;
        break;
      case TemplateOp::Open:
        token.kind = TokenKind::Group;
        token.delimiter = static_cast<Delimiter>(t.arg);
        open[depth++] = out.size() - 1;
        break;
      default:
        break;
    }
  }
}

}  // namespace welm
