// `#[zarn]`: the function written out again, and a module whose start-up
// function registers an exit function with the C runtime at load time.
#pragma once

#include "blocks/expansion_context.h"
#include "output/pieces.h"
#include "parser/item.h"
#include "tokens/ident.h"

namespace welm {

// A priority (in `call.arguments`) orders the registration of the exit
// function among the constructors (blocks/priority_sections.h).
Written destructor(const ExpansionContext& call, const FunctionItem& function,
                   const ParsedIdent& mod_ident, const ParsedIdent& zarn_ident);

}  // namespace welm
