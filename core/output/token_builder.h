// The token builder: appends tokens to an output stream. Tokens the builder
// writes itself carry the call-site span; tokens copied from the input keep
// their origin, so the host side gives them back their own spans. When the
// stream's arena runs out, what does not fit is left out (the caller sees
// arena.failed()).
#pragma once

#include <cstddef>

#include "support/text.h"
#include "tokens/token.h"
#include "tokens/token_range.h"

namespace welm {

class TokenBuilder {
 public:
  // An expansion writes a few hundred tokens: room for them from the start.
  explicit TokenBuilder(TokenStream& out) : out_(out) { out_.reserve(out_.size() + 512); }
  TokenBuilder(TokenStream& out, std::size_t room) : out_(out) { out_.reserve(out_.size() + room); }

  // An identifier; `is_raw` writes it as r#name.
  void ident(Text name, bool is_raw = false);
  // One punctuation character.
  void punct(char c, Spacing spacing = Spacing::Alone);
  // The lifetime `'static`: a joint `'` and the identifier `static`.
  void lifetime_static();
  // A literal from its source text, such as `"C"` or `0`.
  void literal(Text text);

  // A delimited group around whatever `inner` appends.
  template <typename Inner>
  void group(Delimiter delimiter, Inner&& inner) {
    std::size_t open = open_group(delimiter);
    inner();
    close_group(open);
  }

  // A flat copy of the trees of `range` of another output stream, or of
  // this one.
  void append(const TokenStream& other, TokenRange range);
  // Input tokens printed back: the trees of `range`, each with its own span.
  void copy(TokenView input, TokenRange range);
  // One input token tree printed back.
  void copy_tree(TokenView input, std::uint32_t index);

  // Gives the token at `index` of the output another origin.
  void set_origin(std::size_t index, SpanOrigin origin, std::uint32_t source);
  std::size_t size() const { return out_.size(); }

 private:
  // Writes templates' tokens through the same steps.
  friend class Pieces;

  std::size_t open_group(Delimiter delimiter);
  void close_group(std::size_t open);
  void push(TokenKind kind, Text text, bool is_raw = false, Spacing spacing = Spacing::Alone,
            Delimiter delimiter = Delimiter::None);

  TokenStream& out_;
};

}  // namespace welm
