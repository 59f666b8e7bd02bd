// The supported targets as data, from targets.def, and the `cfg`
// conditions written from them.
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/token_builder.h"

namespace welm {

enum class TargetFamily { Alone, Linux, Apple };

struct Target {
  // true: the target is `target_os = «cfg»`; false: the bare cfg word «cfg».
  bool is_os;
  // The quoted `target_os` value, such as `"linux"`, or the cfg word.
  std::string_view cfg;
  TargetFamily family;
  // The quoted section name, such as `".init_array"`.
  std::string_view section;
};

inline constexpr Target kTargets[] = {
#define WELM_TARGET_OS(value, family, section) {true, #value, TargetFamily::family, #section},
#define WELM_TARGET_CFG(word, family, section) {false, #word, TargetFamily::family, #section},
#include "blocks/targets.def"
#undef WELM_TARGET_OS
#undef WELM_TARGET_CFG
};

// `target_os = "x"`, or the cfg word, for one target.
void target_condition(TokenBuilder& b, const Target& target);

// `any(«cfg», «cfg», ...)` over the targets of a family.
void family_condition(TokenBuilder& b, TargetFamily family);

// `any(target_os = "macos", target_os = "ios", target_os = "visionos",
// target_os = "tvos")`: the condition that picks the Apple variants.
inline void apple_family_condition(TokenBuilder& b) { family_condition(b, TargetFamily::Apple); }

// `any(target_os = "linux", target_os = "android")`.
inline void linux_family_condition(TokenBuilder& b) { family_condition(b, TargetFamily::Linux); }

}  // namespace welm
