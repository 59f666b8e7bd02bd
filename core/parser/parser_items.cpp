// The item kinds other than functions: which kind an item is, and the
// grammar of statics, consts, structs, enums, unions, type aliases, traits
// and impls. Modules, `use`, `extern crate`, extern blocks and macro items
// are in parser_modules.cpp.
#include "parser/parser_internal.h"

namespace welm::parser_detail {

// Decides what kind an item is by peeking, then checks its grammar up to the closing `;` or brace.
// Control falls from `dispatch` through `unsafe_able_item` to `keyword_item`, and what no test
// claims is tried as a macro invocation. The order matters: words such as `const` and `unsafe` can
// open several kinds, so functions are tested first. Functions and statics also fill their own
// part of `out`. Field lists are read through a second cursor on the group, after the outer one
// has stepped past it. A false result means the item failed to parse.
bool Parser::dispatch(Cursor& c, Context context, Item& out) {
  if (fn_start(c, 0) || (peek_keyword(c, "default") && fn_start(c, 1))) {
    if (!function(c, out.function, false)) return false;
    // A signature without a body stands alone only in traits and extern
    // blocks.
    const bool bodiless = out.function.body == kNoToken;
    out.kind = bodiless && context == Context::Top ? ItemKind::Unclassified : ItemKind::Function;
    return true;
  }
  // Specialization: `default impl`, `default type`, `default const`.
  if (peek_keyword(c, "default") && (peek_keyword(c, "impl", 1) || peek_keyword(c, "type", 1) ||
                                     peek_keyword(c, "const", 1) || peek_keyword(c, "unsafe", 1))) {
    // Dropped, so the tests below see the item as if unprefixed. `default` before another word
    // stays put and ends in the macro branch.
    bump(c);
  }
  if (peek_keyword(c, "static") ||
      ((peek_keyword(c, "unsafe") || peek_keyword(c, "safe")) && peek_keyword(c, "static", 1))) {
    if (!peek_keyword(c, "static")) {
      if (context != Context::Extern) {
        return fail(c, "a `static` with a safety qualifier is only allowed in an `extern` block");
      }
      bump(c);
    }
    bool complete = false;
    if (!static_item(c, out.static_item, complete)) return false;
    // `static X: u8;` parses but has no value, so it is unclassified, in an extern block too.
    out.kind = complete ? ItemKind::Static : ItemKind::Unclassified;
    return true;
  }
  if (peek_keyword(c, "const")) {
    // Nightly `const trait` and `const impl`.
    const bool qualifier = peek_keyword(c, "trait", 1) || peek_keyword(c, "impl", 1) ||
                           peek_keyword(c, "unsafe", 1) || peek_keyword(c, "auto", 1);
    if (!qualifier) {
      out.kind = ItemKind::Const;
      return const_item(c);
    }
    bump(c);
  }
  return unsafe_able_item(c, out);
}

bool Parser::unsafe_able_item(Cursor& c, Item& out) {
  // `k` looks past a leading `unsafe` without consuming it, because `impl_item` and `trait_item`
  // eat it themselves.
  const unsigned k = peek_keyword(c, "unsafe") ? 1 : 0;
  if (peek_keyword(c, "impl", k)) {
    out.kind = ItemKind::Impl;
    return impl_item(c);
  }
  if (peek_keyword(c, "trait", k) ||
      (peek_keyword(c, "auto", k) && peek_keyword(c, "trait", k + 1))) {
    return trait_item(c, out);
  }
  if (peek_keyword(c, "mod", k)) {
    out.kind = ItemKind::Module;
    return mod_item(c);
  }
  if (peek_keyword(c, "extern", k)) {
    if (k == 0 && peek_keyword(c, "crate", 1)) {
      out.kind = ItemKind::ExternCrate;
      return extern_crate(c);
    }
    out.kind = ItemKind::ExternBlock;
    return extern_block(c);
  }
  if (k == 1) {
    // Stepping over `unsafe` puts the error on the tree after it, or on `unsafe` itself at the end
    // of the level.
    bump(c);
    return fail(c, "expected item after `unsafe`");
  }
  return keyword_item(c, out);
}

bool Parser::keyword_item(Cursor& c, Item& out) {
  const std::uint32_t next = ahead(c, 1);
  if (peek_keyword(c, "struct")) {
    out.kind = ItemKind::Struct;
    return struct_item(c);
  }
  if (peek_keyword(c, "enum")) {
    out.kind = ItemKind::Enum;
    return enum_item(c);
  }
  // `union` is a keyword only before a name.
  if (peek_keyword(c, "union") && name_at(next) != kNoToken) {
    out.kind = ItemKind::Union;
    return union_item(c);
  }
  if (peek_keyword(c, "type")) {
    out.kind = ItemKind::TypeAlias;
    return type_alias(c);
  }
  if (peek_keyword(c, "use")) {
    out.kind = ItemKind::Use;
    return use_item(c);
  }
  // The word alone is not enough: without the `!` it goes on to the macro invocation branch.
  if (peek_keyword(c, "macro_rules") && is_punct(next, '!')) {
    out.kind = ItemKind::MacroRules;
    return macro_rules(c);
  }
  if (peek_keyword(c, "macro") && name_at(next) != kNoToken) {
    out.kind = ItemKind::MacroDefinition;
    return macro_2(c);
  }
  out.kind = ItemKind::MacroInvocation;
  return macro_invocation(c);
}

bool Parser::static_item(Cursor& c, StaticItem& st, bool& complete) {
  bump(c);
  if (peek_keyword(c, "mut")) {
    st.mut_keyword = c.pos;
    bump(c);
  }
  if (!eat_name(c, &st.ident)) return fail(c, "expected identifier");
  bool has_type = false;
  bool has_value = false;
  if (peek_colon(c)) {
    bump(c);
    const std::uint32_t begin = c.pos;
    if (!type(c, true)) return false;
    // Half-open: in `static N: u8 = 1;` the type is token 3, so the range is 3 to 4.
    st.ty = TokenRange{begin, c.pos};
    has_type = true;
  }
  if (peek_eq(c)) {
    bump(c);
    if (!expr(c, false, &st.expr)) return false;
    has_value = true;
  }
  if (!expect_punct(c, ';', "expected `;`")) return false;
  // Set only once the `;` is found. A missing type or value is no error here but makes the caller
  // report `Unclassified`.
  complete = has_type && has_value;
  return true;
}

bool Parser::const_item(Cursor& c) {
  bump(c);
  std::uint32_t name = 0;
  // `_` is allowed as the name, for `const _: () = ...;`. The index is read and then dropped.
  if (!eat_name(c, &name, true)) return fail(c, "expected identifier");
  if (peek_punct(c, '<') && !generic_params(c)) return false;
  // The type is required by the compiler, but a missing one is its error
  // to report, not a reason to refuse the item.
  if (peek_colon(c)) {
    bump(c);
    if (!type(c, true)) return false;
  }
  // `where_clause` stops at `=`, so a clause in front of the value leaves the value for the next
  // test.
  if (peek_keyword(c, "where") && !where_clause(c)) return false;
  if (peek_eq(c)) {
    bump(c);
    // The expression runs to the `;`, a trailing where clause included.
    if (!expr(c, false, nullptr)) return false;
  }
  return expect_punct(c, ';', "expected `;`");
}

// Both parts are optional, but each is called only after its opening token is seen, since
// `generic_params` and `where_clause` drop their first tree unchecked.
bool Parser::generics_and_where(Cursor& c) {
  if (peek_punct(c, '<') && !generic_params(c)) return false;
  return !peek_keyword(c, "where") || where_clause(c);
}

bool Parser::struct_item(Cursor& c) {
  bump(c);
  std::uint32_t name = 0;
  if (!eat_name(c, &name)) return fail(c, "expected identifier");
  if (!generics_and_where(c)) return false;
  const std::uint32_t i = ahead(c, 0);
  if (is_punct(i, ';')) {
    bump(c);
    return true;
  }
  if (is_group(i, Delimiter::Brace)) {
    bump(c);
    return named_fields(i);
  }
  if (!is_group(i, Delimiter::Parenthesis)) return fail(c, "expected `{`, `(` or `;`");
  bump(c);
  if (!tuple_fields(i)) return false;
  // A tuple struct can have its where clause after the fields and needs a `;`; the brace form
  // above returns without one.
  if (peek_keyword(c, "where") && !where_clause(c)) return false;
  return expect_punct(c, ';', "expected `;`");
}

bool Parser::union_item(Cursor& c) {
  bump(c);
  std::uint32_t name = 0;
  if (!eat_name(c, &name)) return fail(c, "expected identifier");
  if (!generics_and_where(c)) return false;
  const std::uint32_t i = ahead(c, 0);
  if (!is_group(i, Delimiter::Brace)) return fail(c, "expected `{`");
  bump(c);
  return named_fields(i);
}

bool Parser::enum_item(Cursor& c) {
  bump(c);
  std::uint32_t name = 0;
  if (!eat_name(c, &name)) return fail(c, "expected identifier");
  if (!generics_and_where(c)) return false;
  const std::uint32_t g = ahead(c, 0);
  if (!is_group(g, Delimiter::Brace)) return fail(c, "expected `{`");
  bump(c);
  Cursor in = enter(g);
  // The entry and `comma_list` share `in` by reference: the entry moves it, and the list then
  // looks for the comma there.
  return comma_list(in, [&] {
    if (!field_prefix(in)) return false;
    if (!eat_name(in, &name)) return fail(in, "expected identifier");
    const std::uint32_t fields = ahead(in, 0);
    if (is_group(fields, Delimiter::Brace)) {
      bump(in);
      if (!named_fields(fields)) return false;
    } else if (is_group(fields, Delimiter::Parenthesis)) {
      bump(in);
      if (!tuple_fields(fields)) return false;
    }
    // The value comes last, so `A = 1`, `B(u8) = 2` and a bare `C` all pass.
    return optional_value(in);
  });
}

// The attributes and visibility in front of a field or a variant.
bool Parser::field_prefix(Cursor& in) {
  TokenRange written_visibility;
  bool has_visibility = false;
  return attributes(in, nullptr) && visibility(in, written_visibility, has_visibility);
}

// `= expr` after a variant (its discriminant) or a field (its default).
bool Parser::optional_value(Cursor& in) {
  if (!peek_eq(in)) return true;
  bump(in);
  // Stopping at a comma matters: in `A = 1, B` the expression would otherwise run on over `B`.
  return expr(in, true, nullptr);
}

bool Parser::named_fields(std::uint32_t group) {
  Cursor in = enter(group);
  return comma_list(in, [&] {
    if (!field_prefix(in)) return false;
    // Nightly unsafe fields.
    eat_keyword(in, "unsafe");
    std::uint32_t name = 0;
    if (!eat_name(in, &name)) return fail(in, "expected identifier");
    if (!peek_colon(in)) return fail(in, "expected `:`");
    bump(in);
    if (!type(in, true)) return false;
    // Nightly default field values.
    return optional_value(in);
  });
}

bool Parser::tuple_fields(std::uint32_t group) {
  Cursor in = enter(group);
  return comma_list(in, [&] { return field_prefix(in) && type(in, true); });
}

bool Parser::type_alias(Cursor& c) {
  bump(c);
  std::uint32_t name = 0;
  if (!eat_name(c, &name)) return fail(c, "expected identifier");
  if (peek_punct(c, '<') && !generic_params(c)) return false;
  // Bounds and no value: an associated type in a trait.
  if (peek_colon(c)) {
    bump(c);
    if (!bounds(c, true, false)) return false;
  }
  // A clause may stand before or after the value, so it is looked for twice.
  if (peek_keyword(c, "where") && !where_clause(c)) return false;
  if (peek_eq(c)) {
    bump(c);
    if (!type(c, true)) return false;
  }
  if (peek_keyword(c, "where") && !where_clause(c)) return false;
  return expect_punct(c, ';', "expected `;`");
}

// The kind is set here, not by the caller, because `trait A = B;` and `trait A { }` differ only
// after the generics.
bool Parser::trait_item(Cursor& c, Item& out) {
  // Results are ignored because both qualifiers are optional; the caller has seen `trait` behind
  // them, so the `bump` drops that word.
  eat_keyword(c, "unsafe");
  eat_keyword(c, "auto");
  bump(c);
  std::uint32_t name = 0;
  if (!eat_name(c, &name)) return fail(c, "expected identifier");
  if (peek_punct(c, '<') && !generic_params(c)) return false;
  if (peek_eq(c)) {
    out.kind = ItemKind::TraitAlias;
    bump(c);
    if (!bounds(c, true, false)) return false;
    if (peek_keyword(c, "where") && !where_clause(c)) return false;
    return expect_punct(c, ';', "expected `;`");
  }
  out.kind = ItemKind::Trait;
  if (peek_colon(c)) {
    bump(c);
    if (!bounds(c, true, false)) return false;
  }
  if (peek_keyword(c, "where") && !where_clause(c)) return false;
  const std::uint32_t g = ahead(c, 0);
  if (!is_group(g, Delimiter::Brace)) return fail(c, "expected `{`");
  bump(c);
  // `Context::Body` lets a signature without a body still count as a function.
  return item_body(g, Context::Body);
}

bool Parser::impl_has_generics(const Cursor& c) const {
  // `impl<T> X` against `impl <T as Trait>::X`: the choice the compiler
  // makes, from the tokens after `<`.
  const std::uint32_t i = ahead(c, 1);
  // With the cursor on `<`, tree 1 is the first one inside; `>`, `#` or a lifetime there settles
  // it as a parameter list.
  if (is_punct(i, '>') || is_punct(i, '#') || lifetime_len(c, 1) > 0) return true;
  if (is_keyword(i, "const")) return true;
  if (name_at(i) == kNoToken) return false;
  const std::uint32_t j = ahead(c, 2);
  // `<T: Copy>` has a lone `:` at tree 2 and counts as parameters; `<T as A>::X` has `as` there
  // and `<T::B as C>::X` has `::`, so both are taken as types.
  return is_punct(j, '>') || is_punct(j, ',') || peek_colon(c, 2) || peek_eq(c, 2);
}

bool Parser::impl_item(Cursor& c) {
  eat_keyword(c, "unsafe");
  bump(c);
  // If the `<` opens a qualified path, it is left for `type` below.
  if (peek_punct(c, '<') && impl_has_generics(c) && !generic_params(c)) return false;
  eat_keyword(c, "const");
  // A negative impl, `impl !Send for X`; but in `impl ! {}` the `!` is the
  // never type itself.
  if (peek_punct(c, '!') && !is_group(ahead(c, 1), Delimiter::Brace) &&
      !is_keyword(ahead(c, 1), "where")) {
    bump(c);
  }
  // This is the trait if `for` follows and the implementing type if not; the two are read by the
  // same rule, so no lookahead is needed.
  if (!type(c, true)) return false;
  if (eat_keyword(c, "for") && !type(c, true)) return false;
  if (peek_keyword(c, "where") && !where_clause(c)) return false;
  const std::uint32_t g = ahead(c, 0);
  if (!is_group(g, Delimiter::Brace)) return fail(c, "expected `{`");
  bump(c);
  return item_body(g, Context::Body);
}

}  // namespace welm::parser_detail
