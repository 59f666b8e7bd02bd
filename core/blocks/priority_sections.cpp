// The sections of prioritized constructors: see priority_sections.h.
#include "blocks/priority_sections.h"

#include "blocks/constructor_sections.h"
#include "blocks/item_attributes.h"
#include "blocks/messages.h"
#include "blocks/priority_sections.rs.inc"
#include "blocks/targets.h"

namespace welm {

Piece registration_section_attributes(Pieces& p, const ExpansionContext& call) {
  // The test asks whether a priority was given, not what its value is; the dereference below
  // relies on it.
  if (!call.arguments.priority) return constructor_section_attributes(p);
  return priority_section_attributes(p, call.arena, *call.arguments.priority);
}

Piece apple_priority_refusal(Pieces& p, MacroName macro) {
  using T = templates::ApplePriorityRefusal;
  Holes<T> h;
  // These are the targets whose `numbered` is empty, the same test that makes numbered_section
  // return nothing, so a target without a numbered section meets a compile error instead of
  // silently losing its order.
  h[T::unordered] = condition(p, kUnorderedTargets);
  h[T::message] = p.literal(macro == MacroName::Welm ? message_literals::kWelmPriorityOnApple
                                                     : message_literals::kZarnPriorityOnApple);
  return p.fill(h);
}

Piece priority_refusal(Pieces& p, const ExpansionContext& call, Span<const Attribute> attributes,
                       MacroName macro) {
  if (!call.arguments.priority) return Piece::empty();
  // The `cfg` attributes have to precede the refusal, because an attribute applies to the item
  // that follows it. With several of them, Rust keeps the refusal only if all hold.
  Piece parts[] = {
      p.write([&](TokenBuilder& b) { copy_cfg_attributes(b, call.input, attributes); }),
      apple_priority_refusal(p, macro),
  };
  return p.sequence(parts);
}

}  // namespace welm
