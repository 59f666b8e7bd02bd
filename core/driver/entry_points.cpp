// The entry points: see entry_points.h.
#include "driver/entry_points.h"

#include "blocks/messages.h"
#include "constructor/function_constructor.h"
#include "constructor/static_constructor.h"
#include "destructor/destructor.h"
#include "driver/arguments.h"
#include "driver/compile_error.h"
#include "driver/derive_ident.h"
#include "driver/item_checks.h"
#include "output/token_builder.h"
#include "parser/parser.h"

namespace welm {

namespace {

EntryResult written(Written out) {
  EntryResult r{welm::move(out.tokens)};
  r.unfilled_hole = !out.complete;
  return r;
}

// A refusal is a compile error at what it is about, followed by the item as
// written (but for what the refusal leaves out): uses of the function or
// static elsewhere still find it, so the refusal is the one error they see.
EntryResult refused(MacroCall& call, const Refusal& refusal) {
  EntryResult r = written(compile_error_tokens(call, refusal.error));
  if (r.unfilled_hole) return r;
  TokenBuilder b(r.tokens, call.input.size());
  const auto count = static_cast<std::uint32_t>(call.input.size());
  // What is left out is whole trees of the item; a refused attribute inside
  // an item-fragment's invisible group stays, with the group.
  for (std::uint32_t i = 0; i < count; i = next_tree(call.input, i)) {
    if (i < refusal.without.begin || i >= refusal.without.end) b.copy_tree(call.input, i);
  }
  r.refused = true;
  return r;
}

// An item that does not parse: the parser's error alone.
EntryResult parse_failure(MacroCall& call, const ParseError& error) {
  EntryResult r = written(compile_error_tokens(call, error));
  r.parse_failed = true;
  return r;
}

// A refused argument is a compile error at the argument in front of the
// rest, which is then without it, so the item itself still compiles and the
// argument's error is the only one.
EntryResult with_argument_error(MacroCall& call, const ReadArguments& read, EntryResult result) {
  if (!read.error || result.unfilled_hole) return result;
  Written out = compile_error_tokens(call, *read.error);
  if (!out.complete) return written(welm::move(out));
  TokenBuilder(out.tokens, result.tokens.size())
      .append(result.tokens, TokenRange{0, static_cast<std::uint32_t>(result.tokens.size())});
  result.tokens = welm::move(out.tokens);
  return result;
}

// What the expansions read of the call, with its arguments read.
ExpansionContext expansion_context(const MacroCall& call, const ReadArguments& read) {
  return ExpansionContext{call.input, call.arena, call.options, read.arguments};
}

EntryResult welm_item(MacroCall& call, const ReadArguments& read, const Item& item) {
  switch (item.kind) {
    case ItemKind::Function: {
      if (auto refusal = check_function_item(MacroName::Welm, call.input, item.function)) {
        return refused(call, *refusal);
      }
      ParsedIdent welm_ident = derive_ident(call, item.function.ident, kWelmSuffix);
      return written(
          function_constructor(expansion_context(call, read), item.function, welm_ident));
    }
    case ItemKind::Static: {
      if (auto refusal = check_static_item(call, item.static_item)) return refused(call, *refusal);
      StaticIdents idents;
      idents.welm = derive_ident(call, item.static_item.ident, kWelmSuffix);
      idents.wrapper = derive_ident(call, item.static_item.ident, kStaticSuffix);
      idents.storage = derive_ident(call, item.static_item.ident, kStorageSuffix);
      idents.state = derive_ident(call, item.static_item.ident, kStateSuffix);
      idents.init = derive_ident(call, item.static_item.ident, kInitSuffix);
      return written(static_constructor(expansion_context(call, read), item.static_item, idents));
    }
    default: {
      const TokenRange whole = item.unattributed;
      const ParseError error{messages::kWelmItemKind, whole.begin, last_tree(call.input, whole)};
      return refused(call, Refusal{error, {}});
    }
  }
}

}  // namespace

// An arena that ran out during parsing leaves the result meaningless: the
// caller reports the failure (expand.h), so nothing is built from it.
EntryResult welm_entry(MacroCall& call) {
  const ParseResult<Item> parsed = parse_item(call.input, call.arena);
  if (call.arena.failed()) return {};
  if (!parsed.ok()) return parse_failure(call, parsed.error());
  const ReadArguments read = read_arguments(call.arguments);
  return with_argument_error(call, read, welm_item(call, read, parsed.value()));
}

EntryResult zarn_entry(MacroCall& call) {
  const ParseResult<FunctionItem> parsed = parse_function_item(call.input, call.arena);
  if (call.arena.failed()) return {};
  if (!parsed.ok()) return parse_failure(call, parsed.error());
  const FunctionItem& function = parsed.value();
  const ReadArguments read = read_arguments(call.arguments);
  if (auto refusal = check_function_item(MacroName::Zarn, call.input, function)) {
    return with_argument_error(call, read, refused(call, *refusal));
  }
  ParsedIdent mod_ident = derive_ident(call, function.ident, kModSuffix);
  ParsedIdent zarn_ident = derive_ident(call, function.ident, kZarnSuffix);
  return with_argument_error(
      call, read,
      written(destructor(expansion_context(call, read), function, mod_ident, zarn_ident)));
}

}  // namespace welm
