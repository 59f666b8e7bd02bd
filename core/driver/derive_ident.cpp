// Identifier derivation: see derive_ident.h.
#include "driver/derive_ident.h"

#include "support/text_builder.h"

namespace welm {

ParsedIdent derive_ident(MacroCall& call, std::uint32_t ident, Text suffix) {
  // The compiler handed the identifier over, so it is valid by the
  // compiler's own Unicode tables, which may be newer than the core's; an
  // ASCII suffix of underscores and letters keeps it valid and makes it no
  // keyword. So the name is not read back through the core's tables, which
  // would refuse identifiers the compiler accepts.
  const Token& token = call.input[ident];
  TextBuilder text(call.arena, token.text.size() + suffix.size());
  text += token.text;
  text += suffix;
  return ParsedIdent{text.text(), token.is_raw};
}

}  // namespace welm
