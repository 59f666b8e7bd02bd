// `#[welm]` on a static: the value is computed by a start-up function at
// load time and read through a zero-sized wrapper that dereferences to it.
#pragma once

#include "front_end/macro_call.h"
#include "syntax/ident.h"
#include "syntax/item.h"

namespace welm {

// Aborts for a `static mut` item, then for an attribute whose path has a
// segment `no_mangle`.
void check_static_item(const MacroCall& call, const StaticItem& item);

TokenStream static_constructor(const MacroCall& call, const StaticItem& item,
                               const ParsedIdent& welm_ident,
                               const ParsedIdent& storage_ident);

}  // namespace welm
