// The token builder: see token_builder.h.
#include "syntax/token_builder.h"

#include <algorithm>

namespace welm {

Token& TokenBuilder::push(TokenKind kind, std::string_view text) {
  Token& t = out_.emplace_back();
  t.kind = kind;
  t.text = text;
  return t;
}

void TokenBuilder::ident(std::string_view name, bool is_raw) {
  push(TokenKind::Ident, name).is_raw = is_raw;
}

void TokenBuilder::punct(char c, Spacing spacing) {
  // Every punctuation character is one of a fixed set, so a view into a
  // constant table of one-character strings serves as its text.
  static constexpr std::string_view kChars = "=<>!~+-*/%^&|@.,;:#$?'";
  std::size_t at = kChars.find(c);
  push(TokenKind::Punct, at == std::string_view::npos ? std::string_view() : kChars.substr(at, 1))
      .spacing = spacing;
}

void TokenBuilder::lifetime_static() {
  punct('\'', Spacing::Joint);
  ident("static");
}

void TokenBuilder::literal(std::string_view text) { push(TokenKind::Literal, text); }

std::size_t TokenBuilder::open_group(Delimiter delimiter) {
  push(TokenKind::Group, {}).delimiter = delimiter;
  return out_.size() - 1;
}

void TokenBuilder::close_group(std::size_t open) {
  out_[open].end = static_cast<std::uint32_t>(out_.size());
}

void TokenBuilder::append(const TokenStream& other, TokenRange range) {
  const std::size_t at = out_.size();
  const auto first = static_cast<std::ptrdiff_t>(range.begin);
  const auto last = static_cast<std::ptrdiff_t>(range.end);
  if (&other == &out_) {
    // Read by index after the resize, from tokens before the old end.
    out_.resize(at + (range.end - range.begin));
    std::copy(out_.begin() + first, out_.begin() + last,
              out_.begin() + static_cast<std::ptrdiff_t>(at));
  } else {
    out_.insert(out_.end(), other.begin() + first, other.begin() + last);
  }
  const auto shift = static_cast<std::int64_t>(at) - range.begin;
  for (std::size_t i = at; i < out_.size(); ++i) {
    Token& t = out_[i];
    if (t.kind == TokenKind::Group) t.end = static_cast<std::uint32_t>(t.end + shift);
  }
}

void TokenBuilder::copy(const TokenStream& input, TokenRange range) {
  if (range.empty()) return;
  // Input tokens already carry their own origin; only group ends move.
  auto shift = static_cast<std::int64_t>(out_.size()) - range.begin;
  for (std::uint32_t i = range.begin; i < range.end; ++i) {
    Token t = input[i];
    if (t.kind == TokenKind::Group) {
      t.end = static_cast<std::uint32_t>(t.end + shift);
      t.verbatim = true;
    }
    out_.push_back(t);
  }
}

void TokenBuilder::copy_tree(const TokenStream& input, std::uint32_t index) {
  copy(input, TokenRange{index, next_tree(input, index)});
}

void TokenBuilder::set_origin(std::size_t index, SpanOrigin origin, std::uint32_t source) {
  out_[index].origin = origin;
  out_[index].source = source;
}

}  // namespace welm
