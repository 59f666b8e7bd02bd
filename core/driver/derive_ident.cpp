// Identifier derivation: see derive_ident.h.
#include "driver/derive_ident.h"

#include <string>

namespace welm {

ParsedIdent derive_ident(MacroCall& call, std::uint32_t ident, std::string_view suffix) {
  // The compiler handed the identifier over, so it is valid by the
  // compiler's own Unicode tables, which may be newer than the core's; an
  // ASCII suffix of underscores and letters keeps it valid and makes it no
  // keyword. So the name is not read back through the core's tables, which
  // would refuse identifiers the compiler accepts.
  const Token& token = call.input[ident];
  std::string text;
  text.reserve(token.text.size() + suffix.size());
  text += token.text;
  text += suffix;
  return ParsedIdent{call.arena.keep(std::move(text)), token.is_raw};
}

}  // namespace welm
