// The two macros' entry points: parse the item, dispatch on its kind, check
// it, derive the generated names and build the expansion.
#pragma once

#include "driver/macro_call.h"
#include "tokens/token.h"

namespace welm {

struct EntryResult {
  TokenStream tokens;
  // The item did not parse: `tokens` are the compile-error tokens.
  bool parse_failed = false;
  // The macro refused the item: `tokens` are the refusal's compile error,
  // then the item as written.
  bool refused = false;
  // A template was written out with a hole that had no value, a fault of
  // the core: `tokens` are none, and expand reports an internal error.
  bool unfilled_hole = false;
};

// `#[welm]` on a function or a static item; any other item, or one that
// fails a check, is refused.
EntryResult welm_entry(MacroCall& call);

// `#[zarn]` on a function item; one that fails a check is refused.
EntryResult zarn_entry(MacroCall& call);

}  // namespace welm
