// The item parser's entry points, items as a whole (attributes, visibility,
// items in invisible groups, then the kind) and function items: qualifiers,
// parameters and receivers, return type, body. The cursor machinery is in
// parser_cursor.cpp, attributes and visibility in parser_attributes.cpp, the
// other item kinds in parser_items.cpp and parser_modules.cpp, types and
// generics in parser_types.cpp and parser_generics.cpp.
#include "parser/parser.h"

#include "parser/parser_internal.h"

namespace welm {
namespace parser_detail {

// Parses one item by recursive descent: the entry points check the stream's structure, take a
// cursor over the top level, parse, and insist that nothing is left. A parsing step moves the
// cursor it is given; on failure it returns false and leaves the error in the parser, where the
// entry points fetch it. A function goes through qualifiers, name, generics, parameters, return
// type, where clause and body, in that order. A whole item inside an invisible group is parsed by
// the same method again, with its own cursor, and its attributes are joined after those outside.
Span<const Attribute> Parser::joined(Span<const Attribute> outer, Span<const Attribute> inner) {
  if (outer.empty()) return inner;
  Array<Attribute> all(arena_);
  all.reserve(outer.size() + inner.size());
  all.append(outer);
  all.append(inner);
  return all;
}

bool Parser::item(Cursor& c, Context context, Item& out) {
  Nest nest(*this);
  if (too_deep(c)) return false;
  Array<Attribute> outer_attributes(arena_);
  if (!attributes(c, &outer_attributes)) return false;
  const std::uint32_t begin = c.pos;
  TokenRange written_visibility;
  bool has_visibility = false;
  if (!visibility(c, written_visibility, has_visibility)) return false;
  const std::uint32_t i = ahead(c, 0);
  if (i == kNoToken) return fail(c, "expected item");
  // An `$i:item` fragment, maybe after attributes; one followed by `::` or
  // `!` starts the path of a macro invocation.
  if (written_visibility.empty() && is_group(i, Delimiter::None) && !peek_op(c, "::", 1) &&
      !peek_punct(c, '!', 1)) {
    Cursor in = enter(i);
    if (!item(in, context, out)) return false;
    if (!at_end(in)) return fail(in, "unexpected token");
    bump(c);
    // Both records are updated whatever the kind. The visibility needs no merging: none was
    // written outside, so the one found in the group stands.
    out.function.attributes = joined(outer_attributes, out.function.attributes);
    out.static_item.attributes = joined(outer_attributes, out.static_item.attributes);
    // The nested call left a range inside the group; this one names the group itself, at the level
    // of `c`.
    out.unattributed = TokenRange{begin, c.pos};
    return true;
  }
  if (!dispatch(c, context, out)) return false;
  out.function.attributes = outer_attributes;
  out.function.visibility = written_visibility;
  out.function.has_visibility = has_visibility;
  out.static_item.attributes = outer_attributes;
  out.static_item.visibility = written_visibility;
  out.static_item.has_visibility = has_visibility;
  out.unattributed = TokenRange{begin, c.pos};
  return true;
}

// Unlike item(), goes straight to function() without a dispatch on the kind, so another item fails
// where `fn` is expected.
bool Parser::function_item(Cursor& c, FunctionItem& out) {
  Nest nest(*this);
  if (too_deep(c)) return false;
  Array<Attribute> outer_attributes(arena_);
  if (!attributes(c, &outer_attributes)) return false;
  out.attributes = outer_attributes;
  if (!visibility(c, out.visibility, out.has_visibility)) return false;
  const std::uint32_t i = ahead(c, 0);
  if (out.visibility.empty() && is_group(i, Delimiter::None)) {
    Cursor in = enter(i);
    FunctionItem inner;
    if (!function_item(in, inner)) return false;
    if (!at_end(in)) return fail(in, "unexpected token");
    bump(c);
    // The join must come before the assignment, which overwrites the attributes read outside the
    // group.
    inner.attributes = joined(out.attributes, inner.attributes);
    out = inner;
    return true;
  }
  return function(c, out, true);
}

// Pure lookahead: `k` counts the steps past the cursor and grows by one for each qualifier found.
// For `const unsafe extern "C" fn`, starting at 0, it reaches 4, where `fn` is tested.
bool Parser::fn_start(const Cursor& c, unsigned k) const {
  auto at = [&](Text w) { return peek_keyword(c, w, k); };
  if (at("const")) ++k;
  if (at("async")) {
    ++k;
    if (at("gen")) ++k;
  } else if (at("gen")) {
    ++k;
  }
  if (at("unsafe") || at("safe")) ++k;
  if (at("extern")) {
    ++k;
    if (is_literal(unwrap_none(ahead(c, k)))) ++k;
  }
  return at("fn");
}

// Qualifiers are taken in one fixed order, each at most once. One out of place is left unread and
// fails at the end: `unsafe const fn` stops at `const` with "expected `fn`". `async` and `gen` are
// consumed without being recorded.
bool Parser::fn_qualifiers(Cursor& c, FunctionItem& f) {
  // `gen` and `safe` are names too: qualifiers only before what follows a
  // qualifier.
  auto before_fn = [&](unsigned k) {
    return peek_keyword(c, "fn", k) || peek_keyword(c, "unsafe", k) || peek_keyword(c, "safe", k) ||
           peek_keyword(c, "extern", k);
  };
  if (peek_keyword(c, "default") &&
      (before_fn(1) || peek_keyword(c, "const", 1) || peek_keyword(c, "async", 1))) {
    f.default_keyword = c.pos;
    bump(c);
  }
  if (peek_keyword(c, "const")) {
    f.const_keyword = c.pos;
    bump(c);
  }
  if (peek_keyword(c, "async")) {
    bump(c);
    if (peek_keyword(c, "gen") && before_fn(1)) bump(c);
  } else if (peek_keyword(c, "gen") && before_fn(1)) {
    bump(c);
  }
  if (peek_keyword(c, "unsafe")) {
    f.unsafe_keyword = c.pos;
    bump(c);
  } else if (peek_keyword(c, "safe") &&
             (peek_keyword(c, "fn", 1) || peek_keyword(c, "extern", 1))) {
    f.safe_keyword = c.pos;
    bump(c);
  }
  if (peek_keyword(c, "extern")) {
    f.extern_keyword = c.pos;
    bump(c);
    // The literal may sit in invisible groups: its own index is recorded, while the single bump
    // passes the outermost group.
    const std::uint32_t abi = unwrap_none(ahead(c, 0));
    if (is_literal(abi)) {
      f.abi = abi;
      bump(c);
    }
  }
  if (!eat_keyword(c, "fn")) return fail(c, "expected `fn`");
  return true;
}

bool Parser::function(Cursor& c, FunctionItem& f, bool require_body) {
  if (!fn_qualifiers(c, f)) return false;
  if (!eat_name(c, &f.ident)) return fail(c, "expected identifier");
  if (peek_punct(c, '<') && !generic_params(c)) return false;
  const std::uint32_t params = ahead(c, 0);
  if (!is_group(params, Delimiter::Parenthesis)) return fail(c, "expected `(`");
  f.params = params;
  bump(c);
  // `c` is already past the parentheses; their contents are read with a separate cursor.
  if (!fn_params(params, f)) return false;
  if (peek_op(c, "->")) {
    // The range starts at the arrow, which is two punctuation tokens: `-> u8` covers three.
    const std::uint32_t begin = c.pos;
    bump(c, 2);
    if (!type(c, true)) return false;
    f.return_type = TokenRange{begin, c.pos};
  }
  if (peek_keyword(c, "where") && !where_clause(c)) return false;
  return fn_body(c, f, require_body);
}

// Only the index of the brace group is recorded; its contents are not looked at here. With
// `require_body` set, a signature ending in `;` fails.
bool Parser::fn_body(Cursor& c, FunctionItem& f, bool require_body) {
  const std::uint32_t i = ahead(c, 0);
  if (is_group(i, Delimiter::Brace)) {
    f.body = i;
  } else if (is_group(i, Delimiter::None) && is_group(unwrap_none(i), Delimiter::Brace)) {
    // A `$b:block` fragment.
    f.body = unwrap_none(i);
  } else if (!require_body && is_punct(i, ';')) {
    f.body = kNoToken;
  } else {
    return fail(c, "expected `{`");
  }
  bump(c);
  return true;
}

// Adds to `param_count` without resetting it, so `f` must arrive with 0. `(&self, x: u8, ...)`
// gives 2.
bool Parser::fn_params(std::uint32_t group, FunctionItem& f) {
  Cursor in = enter(group);
  return comma_list(in, [&] {
    bool variadic = false;
    if (!fn_param(in, variadic)) return false;
    if (!variadic) ++f.param_count;
    return true;
  });
}

// Tries the forms in turn: variadic marker, receiver, pattern with a type, bare type. A receiver
// must be ruled out first, as `self: T` would otherwise pass for a pattern.
bool Parser::fn_param(Cursor& c, bool& variadic) {
  if (!attributes(c, nullptr)) return false;
  if (at_end(c)) return fail(c, "expected parameter");
  if (peek_op(c, "...")) {
    variadic = true;
    bump(c, 3);
    return true;
  }
  bool matched = false;
  if (!receiver(c, matched)) return false;
  if (matched) return true;
  // The pattern is a balanced run up to a top-level `:` (not `::`).
  for (std::uint32_t j = c.pos; j < c.end; j = next_tree(s_, j)) {
    if (is_punct(j, ',')) break;
    if (!is_punct(j, ':')) continue;
    if (is_joint(j) && j + 1 < c.end && is_punct(j + 1, ':')) {
      // Moves onto the second colon, so the loop's own step passes the whole `::`.
      ++j;
      continue;
    }
    if (j != c.pos) return typed_pattern(c, j, variadic);
    break;
  }
  // A parameter without a pattern (2015 trait methods, `fn f(u8);`).
  return type(c, true);
}

// Reads the type after the colon, and if that fails, the whole parameter as a type. In
// `Iterator<Item: Copy>`, `Copy` parses but `>` follows, neither a comma nor the end, so the
// second reading is tried from the start.
bool Parser::typed_pattern(Cursor& c, std::uint32_t colon, bool& variadic) {
  const Cursor start = c;
  c.prev = colon;
  c.pos = colon + 1;
  if (peek_op(c, "...")) {
    variadic = true;
    bump(c, 3);
    return true;
  }
  if (type(c, true) && (at_end(c) || peek_punct(c, ','))) return true;
  // A failed type() has already recorded its error; this covers a type that parsed but was
  // followed by something else.
  if (!failed_) fail(c, "expected `,`");
  // The `:` may have been inside a bare type (`Iterator<Item: Copy>`):
  // try that reading before reporting the first error.
  const ParseError first = err_;
  // The error flag and the cursor both go back to their state on entry, or the second attempt
  // would start from the middle with a failure already noted.
  failed_ = false;
  c = start;
  if (type(c, true) && (at_end(c) || peek_punct(c, ','))) return true;
  // When both readings fail, the error of the pattern reading is the one reported.
  err_ = first;
  failed_ = true;
  return false;
}

// Returning true with `matched` false means no receiver, with the cursor unmoved; false is
// returned only for a bad type after `self:`. For `&mut self`, `k` goes from 0 to 1 to 2, and
// three tokens are consumed. `self::T` is left to be read as a path.
bool Parser::receiver(Cursor& c, bool& matched) {
  matched = false;
  unsigned k = 0;
  if (peek_punct(c, '&')) k = 1 + lifetime_len(c, 1);
  if (peek_keyword(c, "mut", k)) ++k;
  if (!peek_keyword(c, "self", k) || peek_op(c, "::", k + 1)) return true;
  bump(c, k + 1);
  matched = true;
  if (!peek_colon(c)) return true;
  bump(c);
  return type(c, true);
}

}  // namespace parser_detail

// item() stops after one item, so left-over tokens are caught here. The structure check comes
// first, before any cursor walks the groups.
ParseResult<Item> parse_item(TokenView input, Arena& arena) {
  parser_detail::Parser p(input, arena);
  if (!p.check_structure()) return p.error();
  parser_detail::Cursor c = p.top();
  Item item;
  if (!p.item(c, parser_detail::Context::Top, item)) return p.error();
  if (!p.at_end(c)) {
    p.fail(c, "unexpected token");
    return p.error();
  }
  return item;
}

// A body is required: `fn f();` fails with "expected `{`".
ParseResult<FunctionItem> parse_function_item(TokenView input, Arena& arena) {
  parser_detail::Parser p(input, arena);
  if (!p.check_structure()) return p.error();
  parser_detail::Cursor c = p.top();
  FunctionItem f;
  if (!p.function_item(c, f)) return p.error();
  if (!p.at_end(c)) {
    p.fail(c, "unexpected token");
    return p.error();
  }
  return f;
}

}  // namespace welm
