// The constructor section attributes of every registration static
// (constructor_sections.rs.in). Every per-target choice is a `cfg` condition
// that the compiler decides.
#pragma once

#include "syntax/pieces.h"

namespace welm {

// One section attribute for each family and each target alone in
// targets.def (nine), one after the other.
Piece constructor_section_attributes(Pieces& p);

}  // namespace welm
