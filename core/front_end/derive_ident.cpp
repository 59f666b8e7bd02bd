// Identifier derivation: see derive_ident.h.
#include "front_end/derive_ident.h"

#include <string>
#include <variant>

#include "front_end/abort.h"
#include "syntax/string_literal.h"

namespace welm {

ParsedIdent derive_ident(MacroCall& call, std::uint32_t ident,
                         std::string_view suffix) {
  const Token& token = call.input[ident];
  std::string text;
  text.reserve(token.text.size() + suffix.size() + 2);
  // The token's text lacks the prefix, so `r#foo` with kModSuffix becomes
  // `r#foo___rust_zarn___mod`.
  if (token.is_raw) text += "r#";
  text += token.text;
  text += suffix;
  // Parsing reads the arena's copy, as views into a local string would dangle after the return.
  std::string_view kept = call.arena.keep(std::move(text));
  auto parsed = parse_ident(kept);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    // Must not return: std::get below would throw on a ParseError.
    abort_with("Unable to create identifier: Error(" +
               quote_string(error->message) + ")");
  }
  return std::get<ParsedIdent>(parsed);
}

}  // namespace welm
