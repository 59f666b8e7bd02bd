// What an expansion reads of one macro call: the item's tokens, the arena
// that holds everything it makes, the options the crate was built with and
// the attribute's arguments, read. The driver makes it from what the host
// hands over (driver/macro_call.h) once the arguments are read.
#pragma once

#include <cstdint>

#include "support/arena.h"
#include "support/result.h"
#include "support/text.h"
#include "tokens/token.h"

namespace welm {

enum class MacroName { Welm, Zarn };

inline Text macro_name_text(MacroName name) { return name == MacroName::Welm ? "welm" : "zarn"; }

struct Options {
  // Write `#[used(linker)]` instead of `#[used]` on function constructors.
  bool used_linker = false;
};

// The lowest and highest priority a user may give. ELF toolchains reserve
// 0..=100 for the C runtime and the language runtimes (Rust's standard
// library registers at 90 and 99 on Linux); 65535 is what GCC, Clang and
// wasm-ld give a constructor without a priority, so a prioritized one stops
// below it to run before every unprioritized one.
inline constexpr std::uint32_t kLowestPriority = 101;
inline constexpr std::uint32_t kHighestPriority = 65534;

// The attribute's arguments (driver/arguments.h reads them), each one a
// field, missing when not given.
struct Arguments {
  // `priority = N`, from kLowestPriority to kHighestPriority.
  Optional<std::uint32_t> priority;
};

struct ExpansionContext {
  TokenView input;
  Arena& arena;
  Options options;
  Arguments arguments;
};

}  // namespace welm
