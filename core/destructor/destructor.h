// `#[zarn]`: the function written out again, and a module whose start-up
// function registers an exit function with the C runtime at load time.
#pragma once

#include <cstdint>

#include "blocks/expansion_context.h"
#include "parser/item.h"
#include "tokens/ident.h"

namespace welm {

// `priority`: 0, or when the exit function is registered relative to other
// constructors (blocks/priority_sections.h).
TokenStream destructor(const ExpansionContext& call, const FunctionItem& function,
                       const ParsedIdent& mod_ident, const ParsedIdent& zarn_ident,
                       std::uint32_t priority);

}  // namespace welm
