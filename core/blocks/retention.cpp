// The retention attributes: see retention.h.
#include "blocks/retention.h"

#include "blocks/attribute_writer.h"

namespace welm {

void function_retention(TokenBuilder& b, const Options& options) {
  if (!options.used_linker) return plain_retention(b);
  word_list_attribute(b, "used", {"linker"});
}

void plain_retention(TokenBuilder& b) {
  attribute(b, [&] { b.ident("used"); });
}

}  // namespace welm
