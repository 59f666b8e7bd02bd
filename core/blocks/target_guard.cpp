// The unsupported-target guard: see target_guard.h.
#include "blocks/target_guard.h"

#include "blocks/target_guard.rs.inc"
#include "blocks/targets.h"

namespace welm {

Piece unsupported_target_guard(Pieces& p, MacroName macro) {
  using T = templates::TargetGuard;
  Holes<T> h;
  h[T::targets] = p.write([](TokenBuilder& b) {
    bool first = true;
    for (const Target& target : kTargets) {
      if (!first) b.punct(',');
      first = false;
      target_condition(b, target);
    }
  });
  h[T::message] =
      p.literal(macro == MacroName::Welm ? "\"#[welm] is not supported on the current target\""
                                         : "\"#[zarn] is not supported on the current target\"");
  return p.fill(h);
}

}  // namespace welm
