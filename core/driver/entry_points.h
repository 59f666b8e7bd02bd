// The two macros' entry points: parse the item, dispatch on its kind, check
// it, derive the generated names and build the expansion.
#pragma once

#include "blocks/macro_call.h"
#include "syntax/token.h"

namespace welm {

struct EntryResult {
  TokenStream tokens;
  // The item did not parse: `tokens` are the compile-error tokens.
  bool parse_failed = false;
};

// `#[welm]` on a function or a static item. Aborts (throws Abort) with the
// message of a failed check or of an item of another kind.
EntryResult welm_entry(MacroCall& call);

// `#[zarn]` on a function item. Aborts with the message of a failed check.
EntryResult zarn_entry(MacroCall& call);

}  // namespace welm
