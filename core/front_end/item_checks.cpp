// The function item checks: see validate_item.h.
#include "front_end/item_checks.h"

#include <string>

#include "front_end/abort.h"

namespace welm {

namespace {

// Rejects a function item by aborting with a message that opens with the macro's name; the tests
// run in order, so an item with several faults reports only the first: visibility, then
// parameters, then return type.
[[noreturn]] void fail(MacroName macro, std::string_view rest) {
  std::string message = "#[";
  message += macro_name_text(macro);
  message += rest;
  abort_with(std::move(message));
}

}  // namespace

void validate_item(MacroName macro, const FunctionItem& function) {
  if (function.has_visibility) {
    fail(macro, "] methods must not have visibility modifiers");
  }
  if (function.param_count != 0) {
    fail(macro, "] methods may not have parameters");
  }
  if (!function.return_type.empty()) {
    fail(macro, "] methods must not have return types");
  }
}

}  // namespace welm
