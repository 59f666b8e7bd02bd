// One macro call with every outcome a value: see expand.h.
#include "driver/expand.h"

#include "blocks/messages.h"
#include "driver/entry_points.h"

namespace welm {

Expansion expand(MacroName macro, MacroCall& call) {
  EntryResult r = macro == MacroName::Welm ? welm_entry(call) : zarn_entry(call);
  Expansion e;
  // Whatever was built after the arena ran out may lack tokens it needs.
  if (call.arena.failed()) {
    e.status = ExpandStatus::InternalError;
    e.message = messages::kOutOfMemory;
    return e;
  }
  if (r.unfilled_hole) {
    e.status = ExpandStatus::InternalError;
    e.message = messages::kUnfilledHole;
    return e;
  }
  e.status = r.parse_failed ? ExpandStatus::ParseFailed
             : r.refused    ? ExpandStatus::Refused
                            : ExpandStatus::Expanded;
  e.tokens = welm::move(r.tokens);
  return e;
}

}  // namespace welm
