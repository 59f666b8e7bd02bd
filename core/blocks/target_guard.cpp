// The unsupported-target guard: see target_guard.h.
#include "blocks/target_guard.h"

#include "blocks/target_guard.rs.inc"
#include "blocks/targets.h"

namespace welm {

Piece unsupported_target_guard(Pieces& p, MacroName macro) {
  using T = templates::TargetGuard;
  Holes<T> h;
  h[T::targets] = condition(p, kSupportedTargets);
  h[T::message] =
      p.literal(macro == MacroName::Welm ? "\"#[welm] is not supported on the current target\""
                                         : "\"#[zarn] is not supported on the current target\"");
  return p.fill(h);
}

}  // namespace welm
