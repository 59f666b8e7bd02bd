// Every text the driver refuses an item or an argument with, as the user
// sees it in the compile error. (Texts written into the emitted code, such as
// the target guard's `compile_error!` or the static re-entry panic, stay with
// the code that writes them.)
#pragma once

#include <string_view>

namespace welm {
namespace messages {

// `#[welm]` on an item that is neither a function nor a static.
inline constexpr std::string_view kWelmItemKind =
    "#[welm] items must be functions or static globals";

// The function checks, after `#[welm` or `#[zarn`.
inline constexpr std::string_view kFunctionVisibility =
    "] methods must not have visibility modifiers";
inline constexpr std::string_view kFunctionParameters = "] methods may not have parameters";
inline constexpr std::string_view kFunctionReturnType = "] methods must not have return types";

// The static checks.
inline constexpr std::string_view kStaticMut =
    "#[welm]-annotated static objects must not be mutable";
inline constexpr std::string_view kStaticNoMangle =
    "#[welm]-annotated static objects do not support #[no_mangle]";
// One value per thread would need a thread-local state and storage too.
inline constexpr std::string_view kStaticThreadLocal =
    "#[welm]-annotated static objects do not support #[thread_local]";

// Arguments that begin with the word `priority`, reported at the value (at
// the whole argument when it is not `priority = value`, at what follows the
// value).
inline constexpr std::string_view kPriorityValue =
    "the priority must be an integer literal from 101 to 65534, such as `priority = 200`";
inline constexpr std::string_view kPriorityRange =
    "the priority must be from 101 to 65534: 0 to 100 are reserved for the C runtime and "
    "the standard library, and 65535 is the place of constructors without a priority";
inline constexpr std::string_view kPriorityTrailing =
    "unexpected token after the priority: `priority = N` is the only argument";

// A fault inside the core that is no macro failure: this prefix, then what
// failed.
inline constexpr std::string_view kInternalErrorPrefix = "internal error in the welm macro core: ";
inline constexpr char kOutOfMemory[] = "out of memory";
inline constexpr char kUnknownException[] = "unknown exception";

}  // namespace messages
}  // namespace welm
