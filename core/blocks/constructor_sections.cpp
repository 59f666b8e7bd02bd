// The constructor section attributes: see constructor_sections.h.
#include "blocks/constructor_sections.h"

#include "blocks/constructor_sections.rs.inc"
#include "blocks/targets.h"

namespace welm {

Piece constructor_section_attributes(Pieces& p) {
  using T = templates::SectionAttribute;
  constexpr std::size_t kMost = sizeof(kTargets) / sizeof(kTargets[0]);
  Holes<T> rows[kMost];
  std::size_t count = 0;
  const Target* previous = nullptr;
  for (const Target& target : kTargets) {
    TargetFamily family = target.family;
    bool same_family =
        previous != nullptr && family != TargetFamily::Alone && previous->family == family;
    previous = &target;
    if (same_family) continue;
    Holes<T>& h = rows[count++];
    h[T::condition] = p.write([&](TokenBuilder& b) {
      if (family == TargetFamily::Alone) return target_condition(b, target);
      family_condition(b, family);
    });
    h[T::section] = p.literal(target.section);
  }
  Piece attributes[kMost];
  for (std::size_t i = 0; i < count; ++i) attributes[i] = p.fill(rows[i]);
  return p.sequence(attributes, count);
}

}  // namespace welm
