// The generated identifiers: the item's own identifier with a fixed suffix.
#pragma once

#include <string_view>

#include "front_end/macro_call.h"
#include "syntax/ident.h"

namespace welm {

inline constexpr std::string_view kWelmSuffix = "___rust_welm___welm";
inline constexpr std::string_view kStorageSuffix = "___rust_welm___storage";
inline constexpr std::string_view kStateSuffix = "___rust_welm___state";
inline constexpr std::string_view kInitSuffix = "___rust_welm___init";
inline constexpr std::string_view kModSuffix = "___rust_zarn___mod";
inline constexpr std::string_view kZarnSuffix = "___rust_zarn___zarn";

// Prints the input identifier at `ident` (with its r# prefix if raw), appends
// `suffix` and reads the text back as one identifier. Aborts with "Unable to
// create identifier: Error(...)" if it does not read back.
ParsedIdent derive_ident(MacroCall& call, std::uint32_t ident,
                         std::string_view suffix);

}  // namespace welm
