// The entry points: see entry_points.h.
#include "driver/entry_points.h"

#include <string>
#include <variant>

#include "constructor/function_constructor.h"
#include "constructor/static_constructor.h"
#include "destructor/destructor.h"
#include "driver/abort.h"
#include "driver/compile_error.h"
#include "driver/derive_ident.h"
#include "driver/item_checks.h"
#include "driver/messages.h"
#include "driver/priority_argument.h"
#include "syntax/parser.h"
#include "syntax/token_builder.h"

namespace welm {

namespace {

// A refused `priority = ...` is a compile error at the argument in front of
// the expansion without a priority, so the item itself still compiles and
// the argument's error is the only one.
EntryResult with_argument_error(MacroCall& call, const PriorityArgument& argument,
                                TokenStream expansion) {
  if (!argument.error) return {std::move(expansion)};
  TokenStream out = compile_error_tokens(call, *argument.error);
  TokenBuilder(out).append(expansion, TokenRange{0, static_cast<std::uint32_t>(expansion.size())});
  return {std::move(out)};
}

EntryResult welm_item(MacroCall& call, const Item& item, std::uint32_t priority) {
  switch (item.kind) {
    case ItemKind::Function: {
      check_function_item(MacroName::Welm, item.function);
      ParsedIdent welm_ident = derive_ident(call, item.function.ident, kWelmSuffix);
      return {function_constructor(call, item.function, welm_ident, priority)};
    }
    case ItemKind::Static: {
      check_static_item(call, item.static_item);
      StaticIdents idents;
      idents.welm = derive_ident(call, item.static_item.ident, kWelmSuffix);
      idents.wrapper = derive_ident(call, item.static_item.ident, kStaticSuffix);
      idents.storage = derive_ident(call, item.static_item.ident, kStorageSuffix);
      idents.state = derive_ident(call, item.static_item.ident, kStateSuffix);
      idents.init = derive_ident(call, item.static_item.ident, kInitSuffix);
      return {static_constructor(call, item.static_item, idents, priority)};
    }
    default:
      abort_with(std::string(messages::kWelmItemKind));
  }
}

}  // namespace

EntryResult welm_entry(MacroCall& call) {
  ParseResult<Item> parsed = parse_item(call.input);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    return {compile_error_tokens(call, *error), true};
  }
  PriorityArgument argument = read_priority_argument(call.arguments);
  EntryResult r = welm_item(call, std::get<Item>(parsed), argument.priority);
  return with_argument_error(call, argument, std::move(r.tokens));
}

EntryResult zarn_entry(MacroCall& call) {
  ParseResult<FunctionItem> parsed = parse_function_item(call.input);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    return {compile_error_tokens(call, *error), true};
  }
  const FunctionItem& function = std::get<FunctionItem>(parsed);
  PriorityArgument argument = read_priority_argument(call.arguments);
  check_function_item(MacroName::Zarn, function);
  ParsedIdent mod_ident = derive_ident(call, function.ident, kModSuffix);
  ParsedIdent zarn_ident = derive_ident(call, function.ident, kZarnSuffix);
  return with_argument_error(call, argument,
                             destructor(call, function, mod_ident, zarn_ident, argument.priority));
}

}  // namespace welm
