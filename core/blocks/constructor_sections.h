// The constructor section attributes of every registration static. Every
// per-target choice is a `cfg` condition that the compiler decides.
#pragma once

#include "syntax/token_builder.h"

namespace welm {

// One `#[cfg_attr(«target», link_section = "«section»")]` for each family
// and each target alone in targets.def (nine), as a stream of their own to
// be appended where a template places them.
TokenStream constructor_section_attributes();

}  // namespace welm
