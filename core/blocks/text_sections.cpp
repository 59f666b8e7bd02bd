// The text sections: see text_sections.h.
#include "blocks/text_sections.h"

#include "blocks/attribute_writer.h"
#include "blocks/targets.h"

namespace welm {

void startup_text_section(TokenBuilder& b) {
  section_attribute(
      b, [&] { linux_family_condition(b); }, "\".text.startup\"");
}

void exit_text_section(TokenBuilder& b) {
  section_attribute(
      b, [&] { linux_family_condition(b); }, "\".text.exit\"");
}

}  // namespace welm
