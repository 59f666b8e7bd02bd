// The item checks: see item_checks.h.
#include "driver/item_checks.h"

#include <string>

#include "driver/messages.h"

namespace welm {

namespace {

Refusal refusal(std::string message, const TokenStream& input, TokenRange range) {
  return Refusal{ParseError{std::move(message), range.begin, last_tree(input, range)}, {}};
}

Refusal function_refusal(MacroName macro, std::string_view rest, const TokenStream& input,
                         TokenRange range) {
  std::string message = "#[";
  message += macro_name_text(macro);
  message += rest;
  return refusal(std::move(message), input, range);
}

}  // namespace

std::optional<Refusal> check_function_item(MacroName macro, const TokenStream& input,
                                           const FunctionItem& function) {
  if (function.has_visibility) {
    return function_refusal(macro, messages::kFunctionVisibility, input, function.vis);
  }
  if (function.param_count != 0) {
    const TokenRange params{function.params, next_tree(input, function.params)};
    return function_refusal(macro, messages::kFunctionParameters, input, params);
  }
  if (!function.return_type.empty()) {
    return function_refusal(macro, messages::kFunctionReturnType, input, function.return_type);
  }
  return std::nullopt;
}

std::optional<Refusal> check_static_item(const MacroCall& call, const StaticItem& item) {
  if (item.mut_kw != kNoToken) {
    return refusal(std::string(messages::kStaticMut), call.input, {item.mut_kw, item.mut_kw + 1});
  }
  for (const Attribute& attr : item.attrs) {
    for (std::uint32_t segment : attr.path) {
      const std::string_view name = call.input[segment].text;
      if (name == "no_mangle" || name == "thread_local") {
        Refusal r = refusal(std::string(name == "no_mangle" ? messages::kStaticNoMangle
                                                            : messages::kStaticThreadLocal),
                            call.input, attr.tokens);
        r.without = attr.tokens;
        return r;
      }
    }
  }
  return std::nullopt;
}

}  // namespace welm
