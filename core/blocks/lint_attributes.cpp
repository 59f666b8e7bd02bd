// The lint attributes: see lint_attributes.h.
#include "blocks/lint_attributes.h"

#include "blocks/attribute_writer.h"

namespace welm {

void function_lint_attributes(TokenBuilder& b) {
  word_list_attribute(b, "allow", {"non_upper_case_globals", "non_snake_case"});
  // `doc` takes the same shape as a lint list, so a single word is enough to give `(hidden)`
  // without a comma.
  word_list_attribute(b, "doc", {"hidden"});
}

void plain_lint_attributes(TokenBuilder& b) {
  word_list_attribute(b, "allow", {"non_upper_case_globals"});
}

}  // namespace welm
