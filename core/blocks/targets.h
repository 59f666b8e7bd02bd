// The supported targets as data, from targets.def, and the `cfg`
// conditions written from them.
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/token_builder.h"

namespace welm {

enum class TargetFamily { Alone, Linux, Apple, Wasm };

// How a row of targets.def is selected.
enum class TargetKind {
  // `target_os = «cfg»`
  Os,
  // the bare cfg word «cfg»
  Cfg,
  // `all(target_family = "wasm", target_os = «cfg»)`
  WasmOs,
};

struct Target {
  TargetKind kind;
  // The quoted `target_os` value, such as `"linux"`, or the cfg word.
  std::string_view cfg;
  TargetFamily family;
  // The quoted section name, such as `".init_array"`.
  std::string_view section;
};

inline constexpr Target kTargets[] = {
#define WELM_TARGET_OS(value, family, section) \
  {TargetKind::Os, #value, TargetFamily::family, #section},
#define WELM_TARGET_CFG(word, family, section) \
  {TargetKind::Cfg, #word, TargetFamily::family, #section},
#define WELM_TARGET_WASM(value, family, section) \
  {TargetKind::WasmOs, #value, TargetFamily::family, #section},
#include "blocks/targets.def"
#undef WELM_TARGET_OS
#undef WELM_TARGET_CFG
#undef WELM_TARGET_WASM
};

// `target_os = "x"`, or the cfg word, for one target.
void target_condition(TokenBuilder& b, const Target& target);

// `any(«cfg», «cfg», ...)` over the targets of a family; for the Wasm
// family `all(target_family = "wasm", any(target_os = «value», ...))`.
void family_condition(TokenBuilder& b, TargetFamily family);

// `any(target_os = "macos", target_os = "ios", target_os = "visionos",
// target_os = "tvos")`: the condition that picks the Apple variants.
inline void apple_family_condition(TokenBuilder& b) { family_condition(b, TargetFamily::Apple); }

// `any(target_os = "linux", target_os = "android")`.
inline void linux_family_condition(TokenBuilder& b) { family_condition(b, TargetFamily::Linux); }

// `all(target_family = "wasm", any(target_os = "unknown", target_os = "none",
// target_os = "wasi"))`.
inline void wasm_family_condition(TokenBuilder& b) { family_condition(b, TargetFamily::Wasm); }

}  // namespace welm
