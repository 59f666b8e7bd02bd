// The attribute blocks every expansion writes around its registration
// static: the unsupported-target guard, the constructor section attributes,
// retention, lint attributes and the start-up/exit text sections. Every
// per-target choice is a `cfg` condition that the compiler decides.
#pragma once

#include "blocks/macro_call.h"
#include "syntax/token_builder.h"

namespace welm {

// `#[cfg(not(any(«supported targets»)))] compile_error!("#[«macro»] is not
// supported on the current target");`
void unsupported_target_guard(TokenBuilder& b, MacroName macro);

// The nine `#[cfg_attr(«target», link_section = "«section»")]` attributes, as
// a stream of their own to be appended where a template places them.
TokenStream constructor_section_attributes();

// `#[used]`, or `#[used(linker)]` when the crate is built with `used_linker`.
void function_retention(TokenBuilder& b, const Options& options);
// `#[used]`.
void plain_retention(TokenBuilder& b);

// `#[allow(non_upper_case_globals, non_snake_case)] #[doc(hidden)]`.
void function_lint_attributes(TokenBuilder& b);
// `#[allow(non_upper_case_globals)]`.
void plain_lint_attributes(TokenBuilder& b);

// `#[cfg_attr(any(target_os = "linux", target_os = "android"),
// link_section = ".text.startup")]`, and the same with ".text.exit".
void startup_text_section(TokenBuilder& b);
void exit_text_section(TokenBuilder& b);

// `any(target_os = "macos", target_os = "ios", target_os = "visionos",
// target_os = "tvos")`: the condition that picks the Apple variants.
void apple_family_condition(TokenBuilder& b);

}  // namespace welm
