// The constructor sections of a registration static whose constructor has a
// priority (`#[welm(priority = N)]`, `#[zarn(priority = N)]`), and the
// refusal on the targets whose loader cannot order constructors
// (priority_sections.rs.in).
#pragma once

#include "blocks/expansion_context.h"
#include "output/pieces.h"
#include "parser/item.h"
#include "support/span.h"

namespace welm {

// The section attributes of a registration static: the numbered ones for the
// call's priority (priority_section_attributes), constructor_section_attributes
// without one.
Piece registration_section_attributes(Pieces& p, const ExpansionContext& call);

// `#[cfg(«the targets without a numbered section»)] compile_error!("...");`:
// Mach-O's `__mod_init_func` runs in link order and has no priorities.
Piece apple_priority_refusal(Pieces& p, MacroName macro);

// For the call's priority, the item's `cfg` attributes (so that the refusal
// goes away with the item) and apple_priority_refusal; nothing without one.
Piece priority_refusal(Pieces& p, const ExpansionContext& call, Span<const Attribute> attributes,
                       MacroName macro);

}  // namespace welm
