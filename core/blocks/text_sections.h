// The text sections of the start-up and exit functions.
#pragma once

#include "syntax/token_builder.h"

namespace welm {

// `#[cfg_attr(any(target_os = "linux", target_os = "android"),
// link_section = ".text.startup")]`, and the same with ".text.exit": the
// Linux family of targets.def.
void startup_text_section(TokenBuilder& b);
void exit_text_section(TokenBuilder& b);

}  // namespace welm
