// What fills the holes of templates: see pieces.h.
#include "output/pieces.h"

namespace welm {

// Builds output as a tree of small Piece handles and writes it out at the end. Filling a template
// or making a sequence copies the child handles into the shared parts_ array and returns a handle
// that holds indexes, which stay right when the arrays grow. emit and count later walk the tree by
// recursion, and must agree on how many tokens a piece makes. A filled template keeps a pointer to
// its template tokens, so those must outlive this object.
Piece Pieces::fill(Span<const TemplateToken> tokens, Span<const Piece> holes) {
  auto at = static_cast<std::uint32_t>(parts_.size());
  parts_.append(holes);
  auto index = static_cast<std::uint32_t>(filled_.size());
  filled_.push_back(Filled{tokens.data(), static_cast<std::uint32_t>(tokens.size()), at});
  return Piece{Piece::Kind::Template, index, index + 1};
}

Piece Pieces::sequence(Span<const Piece> parts) {
  // Taken before the append, so the range covers just the new parts: with 5 entries present, a
  // sequence of 2 gets begin 5 and end 7. An empty one gets begin equal to end and emits nothing.
  auto begin = static_cast<std::uint32_t>(parts_.size());
  parts_.append(parts);
  return Piece{Piece::Kind::Sequence, begin, static_cast<std::uint32_t>(parts_.size())};
}

void Pieces::emit(TokenBuilder& b, const Piece& piece) const {
  if (arena_.failed()) return;
  switch (piece.kind) {
    // Writes nothing here, whereas count reports the same piece as kUnfilled.
    case Piece::Kind::Unset:
      break;
    case Piece::Kind::Tokens:
      b.append(tokens_, TokenRange{piece.begin, piece.end});
      break;
    case Piece::Kind::Input:
      b.copy(input_, TokenRange{piece.begin, piece.end});
      break;
    case Piece::Kind::Template: {
      const Filled& f = filled_[piece.begin];
      emit(b, Span<const TemplateToken>(f.tokens, f.count), parts_.data() + f.holes);
      break;
    }
    case Piece::Kind::Sequence:
      for (std::uint32_t i = piece.begin; i < piece.end; ++i) emit(b, parts_[i]);
      break;
  }
}

std::size_t Pieces::count(const Piece& piece) const {
  switch (piece.kind) {
    case Piece::Kind::Unset:
      return kUnfilled;
    case Piece::Kind::Tokens:
    case Piece::Kind::Input:
      return piece.end - piece.begin;
    case Piece::Kind::Template: {
      const Filled& f = filled_[piece.begin];
      return count(Span<const TemplateToken>(f.tokens, f.count), parts_.data() + f.holes);
    }
    case Piece::Kind::Sequence: {
      std::size_t n = 0;
      for (std::uint32_t i = piece.begin; i < piece.end; ++i) {
        const std::size_t part = count(parts_[i]);
        // Tested before adding, as the marker would be lost in the sum; one unfilled part makes
        // the whole sequence unfilled.
        if (part == kUnfilled) return kUnfilled;
        n += part;
      }
      return n;
    }
  }
  return 0;
}

std::size_t Pieces::count(Span<const TemplateToken> tokens, const Piece* holes) const {
  std::size_t n = 0;
  for (const TemplateToken& t : tokens) {
    if (t.op == TemplateOp::Hole) {
      const std::size_t hole = count(holes[t.arg]);
      if (hole == kUnfilled) return kUnfilled;
      n += hole;
    } else if (t.op != TemplateOp::Close) {
      // A group is a single token in the output, so Open counts and Close does not: Open, Ident,
      // Close makes 2.
      ++n;
    }
  }
  return n;
}

void Pieces::emit(TokenBuilder& b, Span<const TemplateToken> tokens, const Piece* holes) const {
  if (arena_.failed()) return;
  // The templates' groups nest no deeper than kMaxTemplateDepth (the
  // generator checks), and a hole's tokens close their own groups.
  std::size_t open[kMaxTemplateDepth];
  int depth = 0;
  // No exact reserve here: one after a large body would copy the whole
  // output again for every template that follows it (the array doubles).
  TokenStream& out = b.out_;
  for (const TemplateToken& t : tokens) {
    if (t.op == TemplateOp::Hole) {
      emit(b, holes[t.arg]);
      continue;
    }
    if (t.op == TemplateOp::Close) {
      // Sets the group's end to one past its last inner token: a group at index 4 with two tokens
      // inside ends at 7. Tokens written by holes in between are included.
      std::size_t group = open[--depth];
      // A group that did not fit (the arena ran out) has nothing to close.
      if (group < out.size()) out[group].end = static_cast<std::uint32_t>(out.size());
      continue;
    }
    Token token;
    token.text = t.text();
    switch (t.op) {
      case TemplateOp::Ident:
      case TemplateOp::RawIdent:
        token.kind = TokenKind::Ident;
        token.is_raw = t.op == TemplateOp::RawIdent;
        break;
      case TemplateOp::Punct:
        token.kind = TokenKind::Punct;
        token.spacing = static_cast<Spacing>(t.arg);
        break;
      case TemplateOp::Literal:
        token.kind = TokenKind::Literal;
        break;
      case TemplateOp::Open:
        token.kind = TokenKind::Group;
        token.delimiter = static_cast<Delimiter>(t.arg);
        // The index the group token gets from the push_back below, kept until the matching Close.
        open[depth++] = out.size();
        break;
      default:
        break;
    }
    out.push_back(token);
  }
}

}  // namespace welm
