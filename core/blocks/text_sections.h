// The text sections of the start-up and exit functions (text_sections.rs.in).
#pragma once

#include "output/pieces.h"

namespace welm {

// `#[cfg_attr(«the rows of targets.def with StartupAndExit», link_section =
// ".text.startup")]`, and the same with ".text.exit".
Piece startup_text_section(Pieces& p);
Piece exit_text_section(Pieces& p);

}  // namespace welm
