// The constructor section attributes: see constructor_sections.h.
#include "blocks/constructor_sections.h"

#include "blocks/attribute_writer.h"
#include "blocks/targets.h"

namespace welm {

TokenStream constructor_section_attributes() {
  TokenStream out;
  TokenBuilder b(out);
  const Target* previous = nullptr;
  for (const Target& target : kTargets) {
    TargetFamily family = target.family;
    bool same_family =
        previous != nullptr && family != TargetFamily::Alone && previous->family == family;
    previous = &target;
    if (same_family) continue;
    section_attribute(
        b,
        [&] {
          if (family == TargetFamily::Alone) return target_condition(b, target);
          family_condition(b, family);
        },
        target.section);
  }
  return out;
}

}  // namespace welm
