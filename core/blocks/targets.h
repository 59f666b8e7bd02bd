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

// The columns of targets.def, which describes each value.
enum class TargetSelector : std::uint8_t { Os, Cfg, WasmOs };
enum class ExitRegistration : std::uint8_t { Atexit, CxaAtexit, NoExit };
enum class TextSections : std::uint8_t { Plain, StartupAndExit };
enum class ThreadFunctions : std::uint8_t { Posix, NarrowPosix, Windows, Single };
enum class ConstructorCalls : std::uint8_t { Once, EveryExport };

struct Target {
  TargetSelector selector;
  // The quoted `target_os` value, such as `"linux"`, or the cfg word.
  Text cfg;
  // The quoted section name, such as `".init_array"`.
  Text section;
  // The numbered section's name without its digits and quotes, such as
  // `.init_array.`; empty where the format has no priorities.
  Text numbered;
  ExitRegistration exit;
  TextSections text;
  ThreadFunctions threads;
  ConstructorCalls calls;
};

inline constexpr Target kTargets[] = {
#define WELM_TARGET(selector, cfg, section, numbered, exit, text, threads, calls) \
  {TargetSelector::selector,                                                      \
   #cfg,                                                                          \
   #section,                                                                      \
   numbered,                                                                      \
   ExitRegistration::exit,                                                        \
   TextSections::text,                                                            \
   ThreadFunctions::threads,                                                      \
   ConstructorCalls::calls},
#include "blocks/targets.def"
#undef WELM_TARGET
};

inline constexpr std::size_t kTargetCount = sizeof(kTargets) / sizeof(kTargets[0]);

// The rows that name a section share its numbered section, since they share
// its section attribute.
constexpr bool sections_agree() {
  for (const Target& a : kTargets) {
    for (const Target& b : kTargets) {
      if (a.section == b.section && a.numbered != b.numbered) return false;
    }
  }
  return true;
}
static_assert(sections_agree(), "the rows of a section in targets.def name one numbered section");

constexpr std::size_t wasm_row_count() {
  std::size_t n = 0;
  for (const Target& target : kTargets) n += target.selector == TargetSelector::WasmOs ? 1 : 0;
  return n;
}

// The tokens of a condition, as template records without holes.
struct Condition {
  // Room for every target's `target_os = "x"` and the commas between, the
  // seven more of each `all(target_family = "wasm", target_os = "x")`, and
  // the `all(target_family = "wasm", any(...))` around the WasmOs rows.
  TemplateToken tokens[4 * kTargetCount + 7 * wasm_row_count() + 8] = {};
  std::uint32_t count = 0;
  // The terms written by add_terms, which puts a comma between them.
  std::size_t terms = 0;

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
  // `target_os = "x"` or the cfg word, for one target.
  constexpr void add_target(const Target& target) {
    if (target.selector == TargetSelector::Cfg) return add(TemplateOp::Ident, target.cfg);
    add_os(target.cfg);
  }
  // The targets `pick` selects, comma-separated after the terms written
  // before, the WasmOs rows among them as one term, `all(target_family =
  // "wasm", any(target_os = «value», ...))`.
  template <typename Pick>
  constexpr void add_terms(Pick pick) {
    bool wasm_written = false;
    for (const Target& target : kTargets) {
      if (!pick(target)) continue;
      bool wasm = target.selector == TargetSelector::WasmOs;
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
      bool first = true;
      for (const Target& t : kTargets) {
        if (t.selector != TargetSelector::WasmOs || !pick(t)) continue;
        if (!first) add_punct(",");
        first = false;
        add_os(t.cfg);
      }
      close();
      close();
    }
  }
};

// The terms of the targets `pick` selects, comma-separated: what fills
// `any(...)`.
template <typename Pick>
constexpr Condition target_terms(Pick pick) {
  Condition c;
  c.add_terms(pick);
  return c;
}

// The condition that selects the targets `pick` selects: their one term,
// or `any(«term», ...)`.
template <typename Pick>
constexpr Condition targets_condition(Pick pick) {
  Condition terms = target_terms(pick);
  if (terms.terms == 1) return terms;
  Condition c;
  c.open("any");
  c.add_terms(pick);
  c.close();
  return c;
}

// The conditions the expansions write, worked out once, in targets.cpp
// (each costs every source that would evaluate it).
// Every supported target's term: what the unsupported-target guard lists.
extern const Condition kSupportedTargets;
// The targets whose constructor sections have no priorities.
extern const Condition kUnorderedTargets;
// The targets that register exit functions with `__cxa_atexit`.
extern const Condition kCxaAtexitTargets;
// The targets without a process exit, which refuse `#[zarn]`.
extern const Condition kNoExitTargets;
// The targets whose start-up and exit functions go into text sections.
extern const Condition kTextSectionTargets;
// The targets whose loader calls the constructors at every export.
extern const Condition kEveryExportTargets;
// The targets with single-thread stand-ins for the thread functions, and
// those with the Windows functions.
extern const Condition kSingleThreadTargets;
extern const Condition kWindowsThreadTargets;
// The terms of the targets whose thread identity is 32 bits: those with the
// Windows functions, then those whose `pthread_self` returns 32 bits.
extern const Condition kNarrowThreadTerms;

// A condition filling a hole.
inline Piece condition(Pieces& p, const Condition& c) {
  return p.fill(Span<const TemplateToken>(c.tokens, c.count), {});
}

}  // namespace welm
