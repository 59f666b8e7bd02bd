// `#[welm]` on a static: the value is computed once, by a start-up function
// at load time or by the first read if that comes earlier, and read through
// a wrapper (the initializer and a key) that dereferences to it.
#pragma once

#include <cstdint>

#include "blocks/expansion_context.h"
#include "output/pieces.h"
#include "parser/item.h"
#include "tokens/ident.h"

namespace welm {

// The names the expansion gives its own items, each derived from the
// static's identifier.
struct StaticIdents {
  ParsedIdent welm;     // the registration static
  ParsedIdent wrapper;  // the static's type
  ParsedIdent storage;  // the value, once computed
  ParsedIdent state;    // whether it is computed, and by which thread
  ParsedIdent init;     // computes it, once
};

Written static_constructor(const ExpansionContext& call, const StaticItem& item,
                           const StaticIdents& idents);

}  // namespace welm
