#include "blocks/item_attributes.h"

namespace welm {

namespace {

// The attribute's path when it is one word, else empty.
Text single_word(TokenView input, const Attribute& attribute) {
  if (attribute.inner || attribute.path.size() != 1) return {};
  return input[attribute.path[0]].text;
}

}  // namespace

void copy_cfg_attributes(TokenBuilder& b, TokenView input, Span<const Attribute> attributes) {
  for (const Attribute& attribute : attributes) {
    if (!attribute.is_unsafe && single_word(input, attribute) == "cfg")
      b.copy(input, attribute.tokens);
  }
}

void copy_lint_attributes(TokenBuilder& b, TokenView input, Span<const Attribute> attributes) {
  for (const Attribute& attribute : attributes) {
    if (attribute.is_unsafe) continue;
    Text word = single_word(input, attribute);
    if (word == "allow" || word == "warn" || word == "deny" || word == "forbid") {
      b.copy(input, attribute.tokens);
    } else if (word == "expect") {
      // `#` and the bracket group, whose inner tokens are the path and then
      // the lint list.
      std::uint32_t group = attribute.tokens.begin + 1;
      b.punct('#');
      b.group(Delimiter::Bracket, [&] {
        b.ident("allow");
        b.copy(input, TokenRange{attribute.path[0] + 1, input[group].end});
      });
    }
  }
}

bool acts_on_storage(TokenView input, const Attribute& attribute) {
  Text word = single_word(input, attribute);
  return word == "export_name" || word == "link_section" || word == "used";
}

}  // namespace welm
