// The Rust keywords, from keywords.def, and the sets the core asks about.
#pragma once

#include "support/text.h"

namespace welm {

// Path: `crate`, `self`, `super`, `Self`; Strict: the other keywords of every
// edition; Edition: `async`, `await`, `dyn`, `gen`, `try`, names in older
// editions.
enum class KeywordSet : unsigned char { None, Path, Strict, Edition };

KeywordSet keyword_set(Text word);

// A keyword in every edition: not `async`, `await`, `dyn`, `gen` or `try`,
// which are names in older editions.
inline bool is_strict_keyword(Text word) {
  KeywordSet set = keyword_set(word);
  return set == KeywordSet::Path || set == KeywordSet::Strict;
}

// `crate`, `self`, `super` or `Self`: keywords that are path segments.
inline bool is_path_keyword(Text word) { return keyword_set(word) == KeywordSet::Path; }

}  // namespace welm
