// For tests: source text lexed into tokens, with « and » marking the
// invisible groups in which fragments of a macro_rules! macro reach a
// procedural macro (`& «'a» str` for `&$l str` with `$l:lifetime`).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "text/lexer.h"

namespace welm {
namespace testing {

// Lexed source: the tokens point into `text` and `arena`, so it stays put.
struct Lexed {
  std::string text;
  Arena arena;
  TokenStream tokens{arena};
};

inline constexpr std::string_view kOpenMark = " __none_open__ ";
inline constexpr std::string_view kCloseMark = " __none_close__ ";

// Lexes `src`, in which « and » delimit invisible groups, as fragments of a
// macro_rules! macro reach a procedural macro. The marks are lexed as
// placeholder identifiers, then turned into groups.
inline std::unique_ptr<Lexed> lexed(std::string_view src) {
  auto out = std::make_unique<Lexed>();
  for (std::size_t i = 0; i < src.size(); ++i) {
    if (src.compare(i, 2, "«") == 0) {
      out->text += kOpenMark;
      ++i;
    } else if (src.compare(i, 2, "»") == 0) {
      out->text += kCloseMark;
      ++i;
    } else {
      out->text += src[i];
    }
  }
  auto result = lex(out->text, out->arena);
  if (auto* e = error_of(result)) {
    ADD_FAILURE() << "lex error: " << e->message << " in: " << src;
    return out;
  }
  const TokenStream& flat = result.value();
  TokenStream& s = out->tokens;
  // Open groups of the new stream: their index, and the end in the lexed
  // stream for real groups (kNoToken for the invisible ones).
  std::vector<std::pair<std::size_t, std::uint32_t>> open;
  auto close = [&] {
    s[open.back().first].end = static_cast<std::uint32_t>(s.size());
    open.pop_back();
  };
  for (std::uint32_t i = 0; i <= flat.size(); ++i) {
    while (!open.empty() && open.back().second == i) close();
    if (i == flat.size()) break;
    Token t = flat[i];
    if (t.kind == TokenKind::Ident && t.text == kOpenMark.substr(1, kOpenMark.size() - 2)) {
      open.emplace_back(s.size(), kNoToken);
      t = Token{};
      t.kind = TokenKind::Group;
      t.delimiter = Delimiter::None;
    } else if (t.kind == TokenKind::Ident &&
               t.text == kCloseMark.substr(1, kCloseMark.size() - 2)) {
      close();
      continue;
    } else if (t.kind == TokenKind::Group) {
      open.emplace_back(s.size(), t.end);
    }
    s.push_back(t);
  }
  for (std::uint32_t i = 0; i < s.size(); ++i) {
    s[i].origin = SpanOrigin::Input;
    s[i].source = i;
  }
  return out;
}

}  // namespace testing
}  // namespace welm
