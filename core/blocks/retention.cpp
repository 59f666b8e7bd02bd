// The retention attributes: see retention.h.
#include "blocks/retention.h"

#include "blocks/retention.rs.inc"

namespace welm {

Piece function_retention(Pieces& p, const Options& options) {
  if (!options.used_linker) return plain_retention(p);
  // No hole is set, since the attribute's text is fixed and only the choice of template depends on
  // the option.
  return p.fill(Holes<templates::UsedLinker>{});
}

Piece plain_retention(Pieces& p) { return p.fill(Holes<templates::Used>{}); }

}  // namespace welm
