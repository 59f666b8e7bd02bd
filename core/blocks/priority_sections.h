// The constructor sections of a registration static whose constructor has a
// priority (`#[welm(priority = N)]`, `#[zarn(priority = N)]`), and the
// refusal on the targets whose loader cannot order constructors.
#pragma once

#include <cstdint>

#include "blocks/macro_call.h"
#include "syntax/text_arena.h"
#include "syntax/token_builder.h"

namespace welm {

// The lowest and highest priority a user may give. ELF toolchains reserve
// 0..=100 for the C runtime and the language runtimes (Rust's standard
// library registers at 90 and 99 on Linux); 65535 is what GCC, Clang and
// wasm-ld give a constructor without a priority, so a prioritized one stops
// below it to run before every unprioritized one.
inline constexpr std::uint32_t kLowestPriority = 101;
inline constexpr std::uint32_t kHighestPriority = 65534;

// The same nine target conditions as constructor_section_attributes, with
// the numbered sections that order the registration: `.init_array.NNNNN`
// where the unprioritized section is `.init_array`, `.CRT$XCTNNNNN` (after
// the standard library's `.CRT$XCT`, before every `.CRT$XCU`) on Windows;
// NNNNN is the priority with five digits, so that names sort as numbers. The
// Apple family gets no section: see apple_priority_refusal.
TokenStream priority_section_attributes(TextArena& arena, std::uint32_t priority);

// The section attributes of a registration static: the numbered ones for a
// priority, constructor_section_attributes() for 0 (no priority).
TokenStream registration_section_attributes(TextArena& arena, std::uint32_t priority);

// `#[cfg(«apple»)] compile_error!("...")`: Mach-O's `__mod_init_func` runs
// in link order and has no priorities.
void apple_priority_refusal(TokenBuilder& b, MacroName macro);

}  // namespace welm
