// The user's attributes that an expansion repeats or moves: the generated
// items that stand beside a user's item get its `cfg` attributes (so they go
// away with it) and, where they repeat the user's tokens, its lint levels;
// attributes that act on a static's storage move to the storage.
#pragma once

#include "output/token_builder.h"
#include "parser/item.h"
#include "support/span.h"

namespace welm {

// `#[cfg(...)]`, each as written.
void copy_cfg_attributes(TokenBuilder& b, TokenView input, Span<const Attribute> attributes);

// `allow`, `warn`, `deny` and `forbid` as written; `expect` as `allow`, so
// that the user's own expectation is the one that counts.
void copy_lint_attributes(TokenBuilder& b, TokenView input, Span<const Attribute> attributes);

// Whether the attribute acts on where a static's value lives:
// `export_name`, `link_section` and `used`, also in `unsafe(...)`.
bool acts_on_storage(TokenView input, const Attribute& attribute);

}  // namespace welm
