// The generated identifiers: the item's own identifier with a fixed suffix.
#pragma once

#include <string_view>

#include "blocks/macro_call.h"
#include "syntax/ident.h"

namespace welm {

inline constexpr std::string_view kWelmSuffix = "___rust_welm___welm";
inline constexpr std::string_view kStaticSuffix = "___rust_welm___static";
inline constexpr std::string_view kStorageSuffix = "___rust_welm___storage";
inline constexpr std::string_view kStateSuffix = "___rust_welm___state";
inline constexpr std::string_view kInitSuffix = "___rust_welm___init";
inline constexpr std::string_view kModSuffix = "___rust_zarn___mod";
inline constexpr std::string_view kZarnSuffix = "___rust_zarn___zarn";

// The input identifier at `ident` with `suffix` appended, raw if the input
// identifier is raw (its r# prefix is the flag, not part of the name). The
// suffixes are underscores and lowercase ASCII letters, so the result is a
// valid identifier and no keyword whenever the input identifier is valid.
ParsedIdent derive_ident(MacroCall& call, std::uint32_t ident, std::string_view suffix);

}  // namespace welm
