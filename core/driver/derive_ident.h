// The generated identifiers: the item's own identifier with a fixed suffix.
#pragma once

#include "driver/macro_call.h"
#include "support/text.h"
#include "tokens/ident.h"

namespace welm {

inline constexpr Text kWelmSuffix = "___rust_welm___welm";
inline constexpr Text kStaticSuffix = "___rust_welm___static";
inline constexpr Text kStorageSuffix = "___rust_welm___storage";
inline constexpr Text kStateSuffix = "___rust_welm___state";
inline constexpr Text kInitSuffix = "___rust_welm___init";
inline constexpr Text kModSuffix = "___rust_zarn___mod";
inline constexpr Text kZarnSuffix = "___rust_zarn___zarn";

// The input identifier at `ident` with `suffix` appended, raw if the input
// identifier is raw (its r# prefix is the flag, not part of the name). The
// suffixes are underscores and lowercase ASCII letters, so the result is a
// valid identifier and no keyword whenever the input identifier is valid.
ParsedIdent derive_ident(MacroCall& call, std::uint32_t ident, Text suffix);

}  // namespace welm
