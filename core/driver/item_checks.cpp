// The item checks: see item_checks.h.
#include "driver/item_checks.h"

#include <string>

#include "driver/abort.h"
#include "driver/messages.h"

namespace welm {

namespace {

[[noreturn]] void fail(MacroName macro, std::string_view rest) {
  std::string message = "#[";
  message += macro_name_text(macro);
  message += rest;
  abort_with(std::move(message));
}

}  // namespace

void check_function_item(MacroName macro, const FunctionItem& function) {
  if (function.has_visibility) fail(macro, messages::kFunctionVisibility);
  if (function.param_count != 0) fail(macro, messages::kFunctionParameters);
  if (!function.return_type.empty()) fail(macro, messages::kFunctionReturnType);
}

void check_static_item(const MacroCall& call, const StaticItem& item) {
  if (item.mut_kw != kNoToken) abort_with(std::string(messages::kStaticMut));
  for (const Attribute& attr : item.attrs) {
    for (std::uint32_t segment : attr.path) {
      if (call.input[segment].text == "no_mangle") {
        abort_with(std::string(messages::kStaticNoMangle));
      }
      if (call.input[segment].text == "thread_local") {
        abort_with(std::string(messages::kStaticThreadLocal));
      }
    }
  }
}

}  // namespace welm
