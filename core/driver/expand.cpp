// One macro call with every outcome a value: see expand.h.
#include "driver/expand.h"

#include <exception>
#include <new>
#include <string>

#include "driver/entry_points.h"
#include "driver/messages.h"

namespace welm {

namespace {

// A fault inside the core that is no macro failure. Building the message can
// itself run out of memory; the message is then left empty and the C API
// supplies a fixed one.
Expansion internal_error(const char* what) noexcept {
  Expansion e;
  e.status = ExpandStatus::InternalError;
  try {
    e.message = std::string(messages::kInternalErrorPrefix) + what;
  } catch (...) {
  }
  return e;
}

}  // namespace

Expansion expand(MacroName macro, MacroCall& call) noexcept {
  try {
    EntryResult r = macro == MacroName::Welm ? welm_entry(call) : zarn_entry(call);
    Expansion e;
    e.status = r.parse_failed ? ExpandStatus::ParseFailed
               : r.refused    ? ExpandStatus::Refused
                              : ExpandStatus::Expanded;
    e.tokens = std::move(r.tokens);
    return e;
  } catch (const std::bad_alloc&) {
    return internal_error(messages::kOutOfMemory);
  } catch (const std::exception& e) {
    return internal_error(e.what());
  } catch (...) {
    return internal_error(messages::kUnknownException);
  }
}

}  // namespace welm
