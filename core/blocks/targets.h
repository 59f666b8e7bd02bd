// The supported targets as data, from targets.def, and the `cfg`
// conditions written from them. The conditions are token tables built at
// compile time, so an expansion fills a hole with one without writing it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/pieces.h"
#include "output/token_template.h"
#include "support/span.h"
#include "support/text.h"

namespace welm {

enum class TargetFamily { Alone, Linux, Apple, Wasm };

// How a row of targets.def is selected.
enum class TargetKind : std::uint8_t {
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
  Text cfg;
  TargetFamily family;
  // The quoted section name, such as `".init_array"`.
  Text section;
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

constexpr std::size_t wasm_row_count() {
  std::size_t n = 0;
  for (const Target& target : kTargets) n += target.kind == TargetKind::WasmOs ? 1 : 0;
  return n;
}

// The tokens of a condition, as template records without holes.
struct Condition {
  // Room for every target's `target_os = "x"` and the commas between, the
  // seven more of each `all(target_family = "wasm", target_os = "x")`, and
  // the Wasm family's `all(target_family = "wasm", any(...))` around them.
  TemplateToken tokens[4 * kTargetCount + 7 * wasm_row_count() + 8] = {};
  std::uint32_t count = 0;

  constexpr void add(TemplateOp op, Text text = {}, std::uint8_t arg = 0) {
    tokens[count++] = template_token(op, arg, text);
  }
  constexpr void add_punct(Text text) {
    add(TemplateOp::Punct, text, static_cast<std::uint8_t>(Spacing::Alone));
  }
  constexpr void open(Text word) {
    add(TemplateOp::Ident, word);
    add(TemplateOp::Open, {}, static_cast<std::uint8_t>(Delimiter::Parenthesis));
  }
  constexpr void close() { add(TemplateOp::Close); }
  // `target_os = «value»`.
  constexpr void add_os(Text value) {
    add(TemplateOp::Ident, "target_os");
    add_punct("=");
    add(TemplateOp::Literal, value);
  }
  // `target_family = "wasm"`.
  constexpr void add_wasm_family() {
    add(TemplateOp::Ident, "target_family");
    add_punct("=");
    add(TemplateOp::Literal, "\"wasm\"");
  }
  // `target_os = "x"`, the cfg word, or `all(target_family = "wasm",
  // target_os = "x")`, for one target.
  constexpr void add_target(const Target& target) {
    switch (target.kind) {
      case TargetKind::Os:
        return add_os(target.cfg);
      case TargetKind::Cfg:
        return add(TemplateOp::Ident, target.cfg);
      case TargetKind::WasmOs:
        open("all");
        add_wasm_family();
        add_punct(",");
        add_os(target.cfg);
        return close();
    }
  }
  // The targets `pick` selects, comma-separated; `os_only` writes each as
  // its `target_os` alone.
  template <typename Pick>
  constexpr void add_targets(Pick pick, bool os_only = false) {
    bool first = true;
    for (const Target& target : kTargets) {
      if (!pick(target)) continue;
      if (!first) add_punct(",");
      first = false;
      if (os_only) {
        add_os(target.cfg);
      } else {
        add_target(target);
      }
    }
  }
  // The targets `pick` selects, comma-separated, the Wasm family's among
  // them as one term, `all(target_family = "wasm", any(target_os = «value»,
  // ...))`; the number of terms.
  template <typename Pick>
  constexpr std::size_t add_terms(Pick pick) {
    std::size_t terms = 0;
    bool wasm_written = false;
    for (const Target& target : kTargets) {
      if (!pick(target)) continue;
      bool wasm = target.family == TargetFamily::Wasm;
      if (wasm && wasm_written) continue;
      if (terms++ != 0) add_punct(",");
      if (!wasm) {
        add_target(target);
        continue;
      }
      wasm_written = true;
      open("all");
      add_wasm_family();
      add_punct(",");
      open("any");
      add_targets([pick](const Target& t) { return t.family == TargetFamily::Wasm && pick(t); },
                  true);
      close();
      close();
    }
    return terms;
  }
};

// `target_os = "x"`, or the cfg word, for one target.
constexpr Condition target_condition(const Target& target) {
  Condition c;
  c.add_target(target);
  return c;
}

// `all(target_family = "wasm", any(target_os = «value», ...))` over the
// Wasm rows that `pick` selects.
template <typename Pick>
constexpr Condition wasm_condition(Pick pick) {
  Condition c;
  c.open("all");
  c.add_wasm_family();
  c.add_punct(",");
  c.open("any");
  c.add_targets([pick](const Target& t) { return t.family == TargetFamily::Wasm && pick(t); },
                true);
  c.close();
  c.close();
  return c;
}

// `any(«cfg», «cfg», ...)` over the targets of a family; for the Wasm
// family `all(target_family = "wasm", any(target_os = «value», ...))`.
constexpr Condition family_condition(TargetFamily family) {
  if (family == TargetFamily::Wasm) return wasm_condition([](const Target&) { return true; });
  Condition c;
  c.open("any");
  c.add_targets([family](const Target& t) { return t.family == family; });
  c.close();
  return c;
}

// Every supported target's condition, comma-separated, the Wasm family as
// one: what the unsupported-target guard lists.
constexpr Condition supported_targets() {
  Condition c;
  c.add_terms([](const Target&) { return true; });
  return c;
}

// `any(target_os = "macos", target_os = "ios", target_os = "visionos",
// target_os = "tvos")`: the condition that picks the Apple variants.
inline constexpr Condition kAppleFamily = family_condition(TargetFamily::Apple);
// `any(target_os = "linux", target_os = "android")`.
inline constexpr Condition kLinuxFamily = family_condition(TargetFamily::Linux);
// `all(target_family = "wasm", any(target_os = "unknown", target_os = "none",
// target_os = "wasi"))`.
inline constexpr Condition kWasmFamily = family_condition(TargetFamily::Wasm);
// The WebAssembly targets without WASI, which have no process exit:
// `all(target_family = "wasm", any(target_os = "unknown", target_os = "none"))`.
inline constexpr Condition kWasmWithoutWasi =
    wasm_condition([](const Target& t) { return t.cfg != "\"wasi\""; });

// A condition filling a hole.
inline Piece condition(Pieces& p, const Condition& c) {
  return p.fill(Span<const TemplateToken>(c.tokens, c.count), {});
}

}  // namespace welm
