// The token builder: see token_builder.h.
#include "output/token_builder.h"

namespace welm {

void TokenBuilder::push(TokenKind kind, Text text, bool is_raw, Spacing spacing,
                        Delimiter delimiter) {
  Token t;
  t.kind = kind;
  t.text = text;
  t.is_raw = is_raw;
  t.spacing = spacing;
  t.delimiter = delimiter;
  out_.push_back(t);
}

void TokenBuilder::ident(Text name, bool is_raw) { push(TokenKind::Ident, name, is_raw); }

void TokenBuilder::punct(char c, Spacing spacing) {
  // Every punctuation character is one of a fixed set, so a view into a
  // constant table of one-character strings serves as its text.
  static constexpr Text kChars = "=<>!~+-*/%^&|@.,;:#$?'";
  std::size_t at = kChars.find(c);
  push(TokenKind::Punct, at == Text::kNotFound ? Text() : kChars.slice(at, 1), false, spacing);
}

void TokenBuilder::lifetime_static() {
  punct('\'', Spacing::Joint);
  ident("static");
}

void TokenBuilder::literal(Text text) { push(TokenKind::Literal, text); }

std::size_t TokenBuilder::open_group(Delimiter delimiter) {
  const std::size_t at = out_.size();
  push(TokenKind::Group, Text(), false, Spacing::Alone, delimiter);
  return at;
}

void TokenBuilder::close_group(std::size_t open) {
  // A group that did not fit (the arena ran out) has nothing to close.
  if (open < out_.size()) out_[open].end = static_cast<std::uint32_t>(out_.size());
}

void TokenBuilder::append(const TokenStream& other, TokenRange range) {
  const std::size_t at = out_.size();
  // Array::append reads a part of the same array correctly as it grows.
  if (!out_.append(Span<const Token>(other.data() + range.begin, range.end - range.begin))) return;
  const auto shift = static_cast<std::int64_t>(at) - range.begin;
  for (std::size_t i = at; i < out_.size(); ++i) {
    Token& t = out_[i];
    if (t.kind == TokenKind::Group) t.end = static_cast<std::uint32_t>(t.end + shift);
  }
}

void TokenBuilder::copy(TokenView input, TokenRange range) {
  if (range.empty()) return;
  // Input tokens already carry their own origin; only group ends move.
  const std::size_t at = out_.size();
  if (!out_.append(Span<const Token>(input.data() + range.begin, range.end - range.begin))) return;
  const auto shift = static_cast<std::int64_t>(at) - range.begin;
  for (std::size_t i = at; i < out_.size(); ++i) {
    Token& t = out_[i];
    if (t.kind == TokenKind::Group) {
      t.end = static_cast<std::uint32_t>(t.end + shift);
      t.verbatim = true;
    }
  }
}

void TokenBuilder::copy_tree(TokenView input, std::uint32_t index) {
  copy(input, TokenRange{index, next_tree(input, index)});
}

void TokenBuilder::set_origin(std::size_t index, SpanOrigin origin, std::uint32_t source) {
  if (index >= out_.size()) return;
  out_[index].origin = origin;
  out_[index].source = source;
}

}  // namespace welm
