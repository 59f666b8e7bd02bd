// The parsed item: what the item parser yields and the expansions read.
//
// Parts of an item are not copied: they are index ranges into the input
// token stream the item was parsed from, so printing a part back is a copy
// of input records. Ranges are half-open, [begin, end), and always cover
// whole token trees at one nesting level of the input stream. The lists
// (attributes, paths) are views of arrays in the call's arena, written once
// by the parser.
#pragma once

#include <cstdint>

#include "parser/parse_error.h"
#include "support/span.h"
#include "tokens/token.h"
#include "tokens/token_range.h"

namespace welm {

struct Attribute {
  // The whole attribute: `#`, an optional `!`, and the bracket group.
  TokenRange tokens;
  bool inner = false;
  // Input indices of the identifiers of the attribute's path, in order
  // (`a::b::c` gives three). For `unsafe(inner)` these are the segments of
  // the inner attribute's path; `is_unsafe` is then set.
  Span<const std::uint32_t> path;
  bool is_unsafe = false;
};

struct FunctionItem {
  Span<const Attribute> attributes;  // outer attributes only
  // The visibility as written; empty for the inherited visibility. May be an
  // invisible group from a `$v:vis` fragment (then possibly an empty one).
  TokenRange visibility;
  bool has_visibility = false;
  // Qualifier keywords, as input indices, kNoToken when not written.
  std::uint32_t default_keyword = kNoToken;
  std::uint32_t const_keyword = kNoToken;
  std::uint32_t unsafe_keyword = kNoToken;
  std::uint32_t safe_keyword = kNoToken;
  std::uint32_t extern_keyword = kNoToken;
  std::uint32_t abi = kNoToken;  // the ABI string literal after `extern`
  std::uint32_t ident = 0;
  // The parameter list: an input index of a parenthesis group.
  std::uint32_t params = 0;
  // Number of entries in the parameter list (receiver included); the
  // variadic marker `...` is not counted.
  std::uint32_t param_count = 0;
  TokenRange return_type;  // `-> T`, empty when absent
  // The body: an input index of a brace group; kNoToken for a signature
  // ending in `;` (only inside traits and extern blocks).
  std::uint32_t body = kNoToken;
};

struct StaticItem {
  Span<const Attribute> attributes;
  TokenRange visibility;
  bool has_visibility = false;
  std::uint32_t mut_keyword = kNoToken;
  std::uint32_t ident = 0;
  TokenRange ty;    // the declared type
  TokenRange expr;  // the initial expression
};

enum class ItemKind : std::uint8_t {
  Function,
  Static,
  Const,
  Struct,
  Enum,
  Union,
  TypeAlias,
  Trait,
  TraitAlias,
  Impl,
  Module,
  Use,
  ExternCrate,
  ExternBlock,
  MacroInvocation,
  MacroRules,
  // `macro m(...) { ... }` or `macro m { ... }`.
  MacroDefinition,
  // Tokens the parser accepts as an item but not as one of the kinds above,
  // such as `static X = 1;` (no type) or `static X: u32;` (no value).
  Unclassified,
};

struct Item {
  ItemKind kind = ItemKind::Unclassified;
  // The item after its outer attributes: from the visibility, or the first
  // keyword, to its end.
  TokenRange unattributed;
  FunctionItem function;   // set when kind == Function
  StaticItem static_item;  // set when kind == Static
};

}  // namespace welm
