// The expansion of `#[welm]` on a function: the function written out again
// and a registration static whose start-up function calls it at load time.
#pragma once

#include "blocks/expansion_context.h"
#include "output/pieces.h"
#include "parser/item.h"
#include "tokens/ident.h"

namespace welm {

Written function_constructor(const ExpansionContext& call, const FunctionItem& function,
                             const ParsedIdent& welm_ident);

}  // namespace welm
