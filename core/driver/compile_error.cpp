// Compile-error tokens: see compile_error.h.
#include "driver/compile_error.h"

#include "driver/compile_error.rs.inc"
#include "output/pieces.h"
#include "output/string_literal.h"

namespace welm {

Written compile_error_tokens(MacroCall& call, const ParseError& error) {
  using T = templates::CompileError;
  Pieces p(call.arena);
  Holes<T> h;
  h[T::message] = p.literal(quote_string(error.message, call.arena));
  Written written = p.write_out(h);
  TokenStream& out = written.tokens;
  TokenBuilder b(out, 0);
  // The braces are the one group, after the path and `!` (none when the
  // arena ran out).
  std::size_t group = 0;
  while (group + 1 < out.size() && out[group].kind != TokenKind::Group) ++group;
  if (group + 1 >= out.size()) return written;
  // Without a token to point at (empty input) everything stays at the call
  // site.
  if (error.first != kNoToken) {
    for (std::size_t i = 0; i < group; ++i) {
      b.set_origin(i, SpanOrigin::InputAtCallSite, error.first);
    }
  }
  std::uint32_t last = error.last != kNoToken ? error.last : error.first;
  if (last != kNoToken) {
    b.set_origin(group, SpanOrigin::InputAtCallSite, last);
    b.set_origin(group + 1, SpanOrigin::InputAtCallSite, last);
  }
  return written;
}

}  // namespace welm
