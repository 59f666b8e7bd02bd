// The constructor section attributes of every registration static
// (constructor_sections.rs.in). Every per-target choice is a `cfg` condition
// that the compiler decides.
#pragma once

#include <cstdint>

#include "output/pieces.h"
#include "support/arena.h"

namespace welm {

// One section attribute for each section that targets.def names, its
// condition every target that uses it, in the order of targets.def.
Piece constructor_section_attributes(Pieces& p);

// The same conditions with the numbered sections that order a prioritized
// registration, each the row's numbered section (targets.def) and NNNNN,
// the priority with five digits, so that names sort as numbers: such as
// `.init_array.NNNNN`, or `.CRT$XCTNNNNN` (after the standard library's
// `.CRT$XCT`, before every `.CRT$XCU`). A section whose format has no
// priorities gets no attribute: see priority_sections.h. The names are kept
// in `arena`.
Piece priority_section_attributes(Pieces& p, Arena& arena, std::uint32_t priority);

}  // namespace welm
