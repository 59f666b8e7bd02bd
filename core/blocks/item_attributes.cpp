#include "blocks/item_attributes.h"

namespace welm {

namespace {

// The attribute's path when it is one word, else empty.
Text single_word(TokenView input, const Attribute& attr) {
  if (attr.inner || attr.path.size() != 1) return {};
  return input[attr.path[0]].text;
}

}  // namespace

void copy_cfg_attributes(TokenBuilder& b, TokenView input, Span<const Attribute> attrs) {
  for (const Attribute& attr : attrs) {
    if (!attr.is_unsafe && single_word(input, attr) == "cfg") b.copy(input, attr.tokens);
  }
}

void copy_lint_attributes(TokenBuilder& b, TokenView input, Span<const Attribute> attrs) {
  for (const Attribute& attr : attrs) {
    if (attr.is_unsafe) continue;
    Text word = single_word(input, attr);
    if (word == "allow" || word == "warn" || word == "deny" || word == "forbid") {
      b.copy(input, attr.tokens);
    } else if (word == "expect") {
      // `#` and the bracket group, whose inner tokens are the path and then
      // the lint list.
      std::uint32_t group = attr.tokens.begin + 1;
      b.punct('#');
      b.group(Delimiter::Bracket, [&] {
        b.ident("allow");
        b.copy(input, TokenRange{attr.path[0] + 1, input[group].end});
      });
    }
  }
}

bool acts_on_storage(TokenView input, const Attribute& attr) {
  Text word = single_word(input, attr);
  return word == "export_name" || word == "link_section" || word == "used";
}

}  // namespace welm
