// Compile-error tokens: see compile_error.h.
#include "driver/compile_error.h"

#include "syntax/string_literal.h"
#include "syntax/token_builder.h"

namespace welm {

TokenStream compile_error_tokens(MacroCall& call, const ParseError& error) {
  TokenStream out;
  TokenBuilder b(out);
  b.absolute_path({"core", "compile_error"});
  b.punct('!');
  std::size_t group = b.size();
  b.group(Delimiter::Brace, [&] { b.literal(call.arena.keep(quote_string(error.message))); });
  // Without a token to point at (empty input) everything stays at the call
  // site.
  if (error.first != kNoToken) {
    for (std::size_t i = 0; i < group; ++i) {
      b.set_origin(i, SpanOrigin::InputAtCallSite, error.first);
    }
  }
  std::uint32_t last = error.last != kNoToken ? error.last : error.first;
  if (last != kNoToken) {
    b.set_origin(group, SpanOrigin::InputSpan, last);
    b.set_origin(group + 1, SpanOrigin::InputSpan, last);
  }
  return out;
}

}  // namespace welm
