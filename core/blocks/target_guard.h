// The unsupported-target guard every expansion starts with
// (target_guard.rs.in).
#pragma once

#include "blocks/expansion_context.h"
#include "output/pieces.h"

namespace welm {

// The guard for `macro`, the targets from targets.def.
Piece unsupported_target_guard(Pieces& p, MacroName macro);

}  // namespace welm
