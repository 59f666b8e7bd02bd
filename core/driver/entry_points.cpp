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
#include "syntax/parser.h"

namespace welm {

EntryResult welm_entry(MacroCall& call) {
  ParseResult<Item> parsed = parse_item(call.input);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    return {compile_error_tokens(call, *error), true};
  }
  const Item& item = std::get<Item>(parsed);
  switch (item.kind) {
    case ItemKind::Function: {
      check_function_item(MacroName::Welm, item.function);
      ParsedIdent welm_ident = derive_ident(call, item.function.ident, kWelmSuffix);
      return {function_constructor(call, item.function, welm_ident)};
    }
    case ItemKind::Static: {
      check_static_item(call, item.static_item);
      StaticIdents idents;
      idents.welm = derive_ident(call, item.static_item.ident, kWelmSuffix);
      idents.storage = derive_ident(call, item.static_item.ident, kStorageSuffix);
      idents.state = derive_ident(call, item.static_item.ident, kStateSuffix);
      idents.init = derive_ident(call, item.static_item.ident, kInitSuffix);
      return {static_constructor(call, item.static_item, idents)};
    }
    default:
      abort_with(std::string(messages::kWelmItemKind));
  }
}

EntryResult zarn_entry(MacroCall& call) {
  ParseResult<FunctionItem> parsed = parse_function_item(call.input);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    return {compile_error_tokens(call, *error), true};
  }
  const FunctionItem& function = std::get<FunctionItem>(parsed);
  check_function_item(MacroName::Zarn, function);
  ParsedIdent mod_ident = derive_ident(call, function.ident, kModSuffix);
  ParsedIdent zarn_ident = derive_ident(call, function.ident, kZarnSuffix);
  return {destructor(call, function, mod_ident, zarn_ident)};
}

}  // namespace welm
