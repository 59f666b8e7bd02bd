// The items that hold other items or tokens: modules, `use` trees,
// `extern crate`, extern blocks and macro items. Bodies of traits, impls,
// modules and extern blocks are parsed item by item with the machinery of
// the other items.
#include "parser/parser_internal.h"

namespace welm::parser_detail {

// `mod name;` ends at the semicolon, while `mod name { ... }` steps over the brace group as one
// token and then parses its contents through item_body.
bool Parser::mod_item(Cursor& c) {
  eat_keyword(c, "unsafe");
  bump(c);
  std::uint32_t name = 0;
  if (!eat_name(c, &name)) return fail(c, "expected identifier");
  const std::uint32_t i = ahead(c, 0);
  if (is_punct(i, ';')) {
    bump(c);
    return true;
  }
  if (!is_group(i, Delimiter::Brace)) return fail(c, "expected `{` or `;`");
  bump(c);
  return item_body(i, Context::Body);
}

// Reads through a cursor of its own, so callers step their cursor past `group` themselves. The
// first item that fails ends the loop.
bool Parser::item_body(std::uint32_t group, Context context) {
  Cursor in = enter(group);
  while (!at_end(in)) {
    // An inner attribute such as `#![allow(x)]` belongs to the enclosing body, so it is taken
    // before item() runs; a body may thus hold attributes and no items.
    if (peek_punct(in, '#') && peek_punct(in, '!', 1)) {
      if (!attribute(in, nullptr)) return false;
      continue;
    }
    Item inner;
    if (!item(in, context, inner)) return false;
  }
  return true;
}

bool Parser::use_item(Cursor& c) {
  bump(c);
  if (!use_tree(c)) return false;
  return expect_punct(c, ';', "expected `;`");
}

// Recurses through use_list, hence the depth check. In `a::{b, c as d}` the loop takes `a` and
// `::`, then use_list parses `b` and `c as d` as trees of their own.
bool Parser::use_tree(Cursor& c) {
  Nest nest(*this);
  if (too_deep(c)) return false;
  if (peek_op(c, "::")) bump(c, 2);
  for (;;) {
    // Tested on each round, so braces or `*` may open a tree or follow a `::`. Either one ends the
    // tree, leaving no place for `as`.
    if (is_group(ahead(c, 0), Delimiter::Brace)) return use_list(c);
    if (eat_punct(c, '*')) return true;
    if (!path_segment(c)) return fail(c, "expected identifier");
    if (!peek_op(c, "::")) break;
    bump(c, 2);
  }
  if (eat_keyword(c, "as")) {
    std::uint32_t name = 0;
    if (!eat_name(c, &name, true)) return fail(c, "expected identifier");
  }
  return true;
}

bool Parser::use_list(Cursor& c) {
  const std::uint32_t g = c.pos;
  bump(c);
  Cursor in = enter(g);
  return comma_list(in, [&] { return use_tree(in); });
}

// Takes no generic arguments. A `::` must lead to another segment, so `a::` fails.
bool Parser::simple_path(Cursor& c) {
  if (peek_op(c, "::")) bump(c, 2);
  for (;;) {
    if (!path_segment(c)) return fail(c, "expected identifier");
    if (!peek_op(c, "::")) return true;
    bump(c, 2);
  }
}

bool Parser::extern_crate(Cursor& c) {
  bump(c, 2);
  std::uint32_t name = 0;
  if (!eat_keyword(c, "self") && !eat_name(c, &name)) return fail(c, "expected identifier");
  if (eat_keyword(c, "as") && !eat_name(c, &name, true)) return fail(c, "expected identifier");
  return expect_punct(c, ';', "expected `;`");
}

bool Parser::extern_block(Cursor& c) {
  eat_keyword(c, "unsafe");
  bump(c);
  // The ABI is optional, and unwrap_none also finds a literal wrapped in an invisible group.
  if (is_literal(unwrap_none(ahead(c, 0)))) bump(c);
  const std::uint32_t g = ahead(c, 0);
  if (!is_group(g, Delimiter::Brace)) return fail(c, "expected `{`");
  bump(c);
  return item_body(g, Context::Extern);
}

namespace {

bool is_macro_delimiter(const Token& t) {
  return t.kind == TokenKind::Group && t.delimiter != Delimiter::None;
}

}  // namespace

bool Parser::macro_invocation(Cursor& c) {
  const std::uint32_t start = c.pos;
  const std::uint32_t i = ahead(c, 0);
  const bool path_start =
      is_ident(i) || is_group(i, Delimiter::None) || is_punct(i, '$') || peek_op(c, "::");
  if (!path_start || !simple_path(c)) {
    // simple_path may have failed with its own message; the flag is cleared so that the error
    // becomes `expected item` at the path's start.
    failed_ = false;
    return fail_at(start, "expected item");
  }
  if (!eat_punct(c, '!')) return fail_at(start, "expected item");
  // `name! ident { ... }`, as `macro_rules!` itself is written.
  if (name_at(ahead(c, 0)) != kNoToken) bump(c);
  return macro_body(c);
}

// The delimited body of a macro invocation or definition: `(...);`,
// `[...];` or `{...}` with an optional `;`.
bool Parser::macro_body(Cursor& c) {
  const std::uint32_t g = ahead(c, 0);
  // The end test comes first because kNoToken is no index into `s_`.
  if (g == kNoToken || !is_macro_delimiter(s_[g])) {
    return fail(c, "expected `(`, `[` or `{`");
  }
  bump(c);
  if (s_[g].delimiter != Delimiter::Brace) return expect_punct(c, ';', "expected `;`");
  eat_punct(c, ';');
  return true;
}

bool Parser::macro_rules(Cursor& c) {
  bump(c, 2);
  std::uint32_t name = 0;
  if (!eat_name(c, &name)) return fail(c, "expected identifier");
  return macro_body(c);
}

bool Parser::macro_2(Cursor& c) {
  bump(c);
  std::uint32_t name = 0;
  if (!eat_name(c, &name)) return fail(c, "expected identifier");
  // The parameter list is optional: both `macro m($x:expr) { ... }` and `macro m { ... }` pass,
  // with the groups' contents left unread.
  if (is_group(ahead(c, 0), Delimiter::Parenthesis)) bump(c);
  if (!is_group(ahead(c, 0), Delimiter::Brace)) return fail(c, "expected `{`");
  bump(c);
  return true;
}

}  // namespace welm::parser_detail
