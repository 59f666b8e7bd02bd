// The token model shared by the whole core.
//
// A token stream is a flat array of small records. A group record is
// followed by its inner tokens and stores the index one past its last inner
// token, so a whole group is skipped in O(1) and no token is ever allocated
// on its own. The core never interprets a span: every token only says where
// its span comes from (an input token, or the call site).
#pragma once

#include <cstdint>

#include "support/array.h"
#include "support/span.h"
#include "support/text.h"

namespace welm {

enum class TokenKind : std::uint8_t { Ident, Punct, Literal, Group };

enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };

enum class Spacing : std::uint8_t { Alone, Joint };

// Where the span of a token comes from.
enum class SpanOrigin : std::uint8_t {
  // Written by the library: the call-site span of the invocation.
  CallSite,
  // A copy of the input token `source`, printed back: same token, same span.
  Input,
  // A new token that carries the span of input token `source`.
  InputSpan,
  // The location of input token `source`, resolved at the call site (names
  // in it resolve as if the library had written them).
  InputAtCallSite,
};

inline constexpr std::uint32_t kNoToken = UINT32_MAX;

struct Token {
  TokenKind kind = TokenKind::Punct;
  Delimiter delimiter = Delimiter::None;  // groups only
  Spacing spacing = Spacing::Alone;       // punctuation only
  bool is_raw = false;                    // identifiers only: written r#name
  SpanOrigin origin = SpanOrigin::CallSite;
  // A group whose whole subtree is an unchanged copy of input group `source`:
  // the host side may clone the input tree instead of rebuilding it.
  bool verbatim = false;
  std::uint32_t source = kNoToken;  // input token index for Input origins
  std::uint32_t end = 0;            // groups: index one past the last inner token
  // Identifier name without any r# prefix, the punctuation character, or the
  // literal's source text. Points into storage that outlives the stream's use.
  Text text;
};

// A stream being written, in the call's arena.
using TokenStream = Array<Token>;
// A stream being read: what the core reads takes a view, whatever holds it.
using TokenView = Span<const Token>;

// Index of the token tree that follows the tree starting at `i`.
inline std::uint32_t next_tree(TokenView s, std::uint32_t i) {
  return s[i].kind == TokenKind::Group ? s[i].end : i + 1;
}

}  // namespace welm
