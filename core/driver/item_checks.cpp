// The item checks: see item_checks.h.
#include "driver/item_checks.h"

#include "blocks/messages.h"

namespace welm {

namespace {

// Leaves `without` empty, which makes the entry point write the item back whole; a caller that
// wants tokens dropped sets it afterwards.
Refusal refusal(Text message, TokenView input, TokenRange range) {
  return Refusal{ParseError{message, range.begin, last_tree(input, range)}, {}};
}

Refusal function_refusal(MacroName macro, Text welm, Text zarn, TokenView input, TokenRange range) {
  return refusal(macro == MacroName::Welm ? welm : zarn, input, range);
}

}  // namespace

Optional<Refusal> check_function_item(MacroName macro, TokenView input,
                                      const FunctionItem& function) {
  // The checks run in source order and stop at the first hit, so `pub fn f(x: u8)` is reported at
  // `pub` alone.
  if (function.has_visibility) {
    return function_refusal(macro, messages::kWelmFunctionVisibility,
                            messages::kZarnFunctionVisibility, input, function.visibility);
  }
  if (function.param_count != 0) {
    // `params` is the index of the list's group token, and next_tree steps past everything nested
    // in it: in `fn f(x: u8)` the group is token 2 and the range is {2, 6}.
    const TokenRange params{function.params, next_tree(input, function.params)};
    return function_refusal(macro, messages::kWelmFunctionParameters,
                            messages::kZarnFunctionParameters, input, params);
  }
  if (!function.return_type.empty()) {
    return function_refusal(macro, messages::kWelmFunctionReturnType,
                            messages::kZarnFunctionReturnType, input, function.return_type);
  }
  return {};
}

Optional<Refusal> check_static_item(const MacroCall& call, const StaticItem& item) {
  if (item.mut_keyword != kNoToken) {
    return refusal(messages::kStaticMut, call.input, {item.mut_keyword, item.mut_keyword + 1});
  }
  for (const Attribute& attr : item.attributes) {
    // Each segment is compared, not just the last, so a qualified path matches too.
    for (std::uint32_t segment : attr.path) {
      const Text name = call.input[segment].text;
      if (name == "no_mangle" || name == "thread_local") {
        Refusal r =
            refusal(name == "no_mangle" ? messages::kStaticNoMangle : messages::kStaticThreadLocal,
                    call.input, attr.tokens);
        // These must be whole trees, since the write-back skips tree by tree: a leading
        // `#[no_mangle]` is {0, 3}, and copying resumes at token 3.
        r.without = attr.tokens;
        return r;
      }
    }
  }
  return {};
}

}  // namespace welm
