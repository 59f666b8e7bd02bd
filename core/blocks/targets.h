// The supported targets as data, from targets.def, and the `cfg`
// conditions written from them. The conditions are token tables built at
// compile time, so an expansion fills a hole with one without writing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "syntax/pieces.h"
#include "syntax/token_template.h"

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

inline constexpr std::size_t kTargetCount = sizeof(kTargets) / sizeof(kTargets[0]);

// The rows of a family stand together (targets.def), so that one section
// attribute covers them.
constexpr bool families_adjacent() {
  for (std::size_t i = 0; i < kTargetCount; ++i) {
    if (kTargets[i].family == TargetFamily::Alone) continue;
    for (std::size_t j = i + 2; j < kTargetCount; ++j) {
      if (kTargets[j].family == kTargets[i].family &&
          kTargets[j - 1].family != kTargets[i].family) {
        return false;
      }
    }
  }
  return true;
}
static_assert(families_adjacent(), "a family's rows stand together in targets.def");

// The tokens of a condition, as template records without holes.
struct Condition {
  // Room for every target's `target_os = "x"` and the commas between.
  TemplateToken tokens[4 * kTargetCount + 4] = {};
  std::uint32_t count = 0;

  constexpr void add(TemplateOp op, std::string_view text = {}, std::uint8_t arg = 0) {
    tokens[count++] = TemplateToken{op, arg, text};
  }
  // `target_os = "x"`, or the cfg word, for one target.
  constexpr void add_target(const Target& target) {
    if (!target.is_os) return add(TemplateOp::Ident, target.cfg);
    add(TemplateOp::Ident, "target_os");
    add(TemplateOp::Punct, "=", static_cast<std::uint8_t>(Spacing::Alone));
    add(TemplateOp::Literal, target.cfg);
  }
  // The targets `pick` selects, comma-separated.
  template <typename Pick>
  constexpr void add_targets(Pick pick) {
    bool first = true;
    for (const Target& target : kTargets) {
      if (!pick(target)) continue;
      if (!first) add(TemplateOp::Punct, ",", static_cast<std::uint8_t>(Spacing::Alone));
      first = false;
      add_target(target);
    }
  }
};

// `target_os = "x"`, or the cfg word, for one target.
constexpr Condition target_condition(const Target& target) {
  Condition c;
  c.add_target(target);
  return c;
}

// `any(«cfg», «cfg», ...)` over the targets of a family.
constexpr Condition family_condition(TargetFamily family) {
  Condition c;
  c.add(TemplateOp::Ident, "any");
  c.add(TemplateOp::Open, {}, static_cast<std::uint8_t>(Delimiter::Parenthesis));
  c.add_targets([family](const Target& t) { return t.family == family; });
  c.add(TemplateOp::Close);
  return c;
}

// Every supported target's condition, comma-separated: what the
// unsupported-target guard lists.
constexpr Condition supported_targets() {
  Condition c;
  c.add_targets([](const Target&) { return true; });
  return c;
}

// `any(target_os = "macos", target_os = "ios", target_os = "visionos",
// target_os = "tvos")`: the condition that picks the Apple variants.
inline constexpr Condition kAppleFamily = family_condition(TargetFamily::Apple);
// `any(target_os = "linux", target_os = "android")`.
inline constexpr Condition kLinuxFamily = family_condition(TargetFamily::Linux);

// A condition filling a hole.
inline Piece condition(Pieces& p, const Condition& c) {
  return p.fill(c.tokens, c.count, nullptr, 0);
}

}  // namespace welm
