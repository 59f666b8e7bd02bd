// Every text the driver refuses an item or an argument with, as the user
// sees it in the compile error, and the internal errors' texts. (Texts
// written into the emitted code, such as the target guard's `compile_error!`
// or the static re-entry panic, stay with the code that writes them.) Each
// text is whole, so that searching for a message finds it.
#pragma once

#include "support/text.h"

namespace welm {
namespace messages {

// `#[welm]` on an item that is neither a function nor a static.
inline constexpr Text kWelmItemKind = "#[welm] items must be functions or static globals";

// The function checks.
inline constexpr Text kWelmFunctionVisibility =
    "#[welm] methods must not have visibility modifiers";
inline constexpr Text kZarnFunctionVisibility =
    "#[zarn] methods must not have visibility modifiers";
inline constexpr Text kWelmFunctionParameters = "#[welm] methods may not have parameters";
inline constexpr Text kZarnFunctionParameters = "#[zarn] methods may not have parameters";
inline constexpr Text kWelmFunctionReturnType = "#[welm] methods must not have return types";
inline constexpr Text kZarnFunctionReturnType = "#[zarn] methods must not have return types";

// The static checks.
inline constexpr Text kStaticMut = "#[welm]-annotated static objects must not be mutable";
inline constexpr Text kStaticNoMangle =
    "#[welm]-annotated static objects do not support #[no_mangle]";
// One value per thread would need a thread-local state and storage too.
inline constexpr Text kStaticThreadLocal =
    "#[welm]-annotated static objects do not support #[thread_local]";

// Arguments that begin with the word `priority`, reported at the value (at
// the whole argument when it is not `priority = value`, at what follows the
// value).
inline constexpr Text kPriorityValue =
    "the priority must be an integer literal from 101 to 65534, such as `priority = 200`";
inline constexpr Text kPriorityRange =
    "the priority must be from 101 to 65534: 0 to 100 are reserved for the C runtime and "
    "the standard library, and 65535 is the place of constructors without a priority";
inline constexpr Text kPriorityTrailing =
    "unexpected token after the priority: `priority = N` is the only argument";

// Faults inside the core that are no macro failure, reported as internal
// errors: memory ran out, or the host sent records that are no token stream.
inline constexpr Text kOutOfMemory = "internal error in the welm macro core: out of memory";
inline constexpr Text kMalformedRecords =
    "internal error in the welm macro core: malformed token records";

}  // namespace messages
}  // namespace welm
