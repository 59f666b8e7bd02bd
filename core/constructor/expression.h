// A user's expression written into generated code. An expression fragment
// (`$e:expr`) arrives as an invisible group, which keeps `1 + 2` in
// `$e * 2` one operand; inside generated groups the compiler reads an
// invisible group as if its tokens stood there unwrapped, so `1 + 2 * 2`.
// Such a group is written in parentheses wherever it is not the whole
// expression, which keeps the grouping the user's code had.
#pragma once

#include "output/token_builder.h"
#include "parser/item.h"
#include "support/arena.h"

namespace welm {

// Appends the trees of `range`: a copy, except that an invisible group of
// more than one tree that is not all of what holds it is written as
// `( ⟦...⟧ )`, at every level of invisible groups. Linear in the range.
// Its bookkeeping is kept in `arena`; when that runs out, nothing is written.
void write_expression(TokenBuilder& b, TokenView input, TokenRange range, Arena& arena);

}  // namespace welm
