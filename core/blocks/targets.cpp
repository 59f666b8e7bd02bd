// The target conditions: see targets.h.
#include "blocks/targets.h"

namespace welm {

namespace {

// The rows of a family stand together (targets.def), so that one section
// attribute covers them.
constexpr bool families_adjacent() {
  constexpr std::size_t n = sizeof(kTargets) / sizeof(kTargets[0]);
  for (std::size_t i = 0; i < n; ++i) {
    if (kTargets[i].family == TargetFamily::Alone) continue;
    for (std::size_t j = i + 2; j < n; ++j) {
      if (kTargets[j].family == kTargets[i].family &&
          kTargets[j - 1].family != kTargets[i].family) {
        return false;
      }
    }
  }
  return true;
}
static_assert(families_adjacent(), "a family's rows stand together in targets.def");

void os_predicate(TokenBuilder& b, std::string_view value) {
  b.ident("target_os");
  b.punct('=');
  b.literal(value);
}

void wasm_family_predicate(TokenBuilder& b) {
  b.ident("target_family");
  b.punct('=');
  b.literal("\"wasm\"");
}

}  // namespace

void target_condition(TokenBuilder& b, const Target& target) {
  switch (target.kind) {
    case TargetKind::Os:
      return os_predicate(b, target.cfg);
    case TargetKind::Cfg:
      return b.ident(target.cfg);
    case TargetKind::WasmOs:
      b.ident("all");
      return b.group(Delimiter::Parenthesis, [&] {
        wasm_family_predicate(b);
        b.punct(',');
        os_predicate(b, target.cfg);
      });
  }
}

void family_condition(TokenBuilder& b, TargetFamily family) {
  if (family == TargetFamily::Wasm) {
    b.ident("all");
    return b.group(Delimiter::Parenthesis, [&] {
      wasm_family_predicate(b);
      b.punct(',');
      b.ident("any");
      b.group(Delimiter::Parenthesis, [&] {
        bool first = true;
        for (const Target& target : kTargets) {
          if (target.family != family) continue;
          if (!first) b.punct(',');
          first = false;
          os_predicate(b, target.cfg);
        }
      });
    });
  }
  b.ident("any");
  b.group(Delimiter::Parenthesis, [&] {
    bool first = true;
    for (const Target& target : kTargets) {
      if (target.family != family) continue;
      if (!first) b.punct(',');
      first = false;
      target_condition(b, target);
    }
  });
}

}  // namespace welm
