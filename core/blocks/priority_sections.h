// The constructor sections of a registration static whose constructor has a
// priority (`#[welm(priority = N)]`, `#[zarn(priority = N)]`), and the
// refusal on the targets whose loader cannot order constructors
// (priority_sections.rs.in).
#pragma once

#include <cstdint>

#include "blocks/macro_call.h"
#include "output/pieces.h"
#include "parser/item.h"
#include "support/arena.h"
#include "support/span.h"

namespace welm {

// The lowest and highest priority a user may give. ELF toolchains reserve
// 0..=100 for the C runtime and the language runtimes (Rust's standard
// library registers at 90 and 99 on Linux); 65535 is what GCC, Clang and
// wasm-ld give a constructor without a priority, so a prioritized one stops
// below it to run before every unprioritized one.
inline constexpr std::uint32_t kLowestPriority = 101;
inline constexpr std::uint32_t kHighestPriority = 65534;

// The section attributes of a registration static: the numbered ones for a
// priority (priority_section_attributes), constructor_section_attributes
// for 0 (no priority).
Piece registration_section_attributes(Pieces& p, Arena& arena, std::uint32_t priority);

// `#[cfg(«apple»)] compile_error!("...");`: Mach-O's `__mod_init_func` runs
// in link order and has no priorities.
Piece apple_priority_refusal(Pieces& p, MacroName macro);

// For a priority, the item's `cfg` attributes (so that the refusal goes
// away with the item) and apple_priority_refusal; nothing for 0.
Piece priority_refusal(Pieces& p, const MacroCall& call, Span<const Attribute> attributes,
                       MacroName macro, std::uint32_t priority);

}  // namespace welm
