// The retention attribute of a registration static (retention.rs.in).
#pragma once

#include "blocks/expansion_context.h"
#include "output/pieces.h"

namespace welm {

// `#[used]`, or `#[used(linker)]` when the crate is built with `used_linker`.
Piece function_retention(Pieces& p, const Options& options);
// `#[used]`.
Piece plain_retention(Pieces& p);

}  // namespace welm
