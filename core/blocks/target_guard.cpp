// The unsupported-target guard: see target_guard.h.
#include "blocks/target_guard.h"

#include "blocks/messages.h"
#include "blocks/target_guard.rs.inc"
#include "blocks/targets.h"

namespace welm {

Piece unsupported_target_guard(Pieces& p, MacroName macro) {
  using T = templates::TargetGuard;
  Holes<T> h;
  // The condition covers every row of the target table, so a target added there passes the guard
  // without a change here.
  h[T::targets] = condition(p, kSupportedTargets);
  // The text goes into generated code, so it comes from `message_literals`, whose constants
  // include the quotes, not from `messages`.
  h[T::message] = p.literal(macro == MacroName::Welm ? message_literals::kWelmUnsupportedTarget
                                                     : message_literals::kZarnUnsupportedTarget);
  return p.fill(h);
}

}  // namespace welm
