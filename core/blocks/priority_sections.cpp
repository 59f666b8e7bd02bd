// The sections of prioritized constructors: see priority_sections.h.
#include "blocks/priority_sections.h"

#include "blocks/constructor_sections.h"
#include "blocks/item_attributes.h"
#include "blocks/priority_sections.rs.inc"
#include "blocks/targets.h"

namespace welm {

Piece registration_section_attributes(Pieces& p, Arena& arena, std::uint32_t priority) {
  if (priority == 0) return constructor_section_attributes(p);
  return priority_section_attributes(p, arena, priority);
}

Piece apple_priority_refusal(Pieces& p, MacroName macro) {
  using T = templates::ApplePriorityRefusal;
  Holes<T> h;
  h[T::apple] = condition(p, kAppleFamily);
  h[T::message] = p.literal(
      macro == MacroName::Welm
          ? "\"#[welm(priority = ...)] is not supported on Apple targets: the loader runs "
            "__mod_init_func in link order, which has no priorities\""
          : "\"#[zarn(priority = ...)] is not supported on Apple targets: the loader runs "
            "__mod_init_func in link order, which has no priorities\"");
  return p.fill(h);
}

Piece priority_refusal(Pieces& p, const MacroCall& call, Span<const Attribute> attributes,
                       MacroName macro, std::uint32_t priority) {
  if (priority == 0) return Piece{};
  Piece parts[] = {
      p.write([&](TokenBuilder& b) { copy_cfg_attributes(b, call.input, attributes); }),
      apple_priority_refusal(p, macro),
  };
  return p.sequence(parts);
}

}  // namespace welm
