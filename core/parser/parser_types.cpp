// Types, paths and generic arguments. Types are parsed fully (only array
// lengths and const arguments in braces are taken as balanced runs); an
// invisible group stands for one whole type or path segment wherever one may
// be. Generic parameters, trait bounds and where clauses are in
// parser_generics.cpp.
#include "parser/parser_internal.h"
#include "tokens/keywords.h"

namespace welm::parser_detail {

unsigned Parser::segment_len(const Cursor& c, unsigned k) const {
  const std::uint32_t i = ahead(c, k);
  if (is_group(i, Delimiter::None)) return 1;
  if (is_punct(i, '$') && is_keyword(ahead(c, k + 1), "crate")) return 2;
  if (!is_ident(i)) return 0;
  // `$crate` may also come as one identifier.
  const Text w = s_[i].text;
  if (name_at(i) != kNoToken || w == "$crate") return 1;
  return !s_[i].is_raw && is_path_keyword(w) ? 1 : 0;
}

bool Parser::path_segment(Cursor& c) {
  const unsigned n = segment_len(c, 0);
  bump(c, n);
  return n > 0;
}

bool Parser::type(Cursor& c, bool allow_plus) {
  Nest nest(*this);
  if (too_deep(c)) return false;
  const std::uint32_t i = ahead(c, 0);
  if (i == kNoToken || is_literal(i)) return fail(c, "expected type");
  if (is_group(i, Delimiter::Parenthesis)) return paren_type(c, allow_plus);
  if (is_group(i, Delimiter::Bracket)) return array_type(c);
  if (is_group(i, Delimiter::None)) {
    // A `$t:ty` or `$p:path` fragment, which a path may continue.
    bump(c);
    return segment_args(c) && path_tail(c) && plus_bounds(c, allow_plus);
  }
  if (s_[i].kind == TokenKind::Group) return fail(c, "expected type");
  if (is_punct(i, '&') || is_punct(i, '*')) {
    const bool pointer = is_punct(i, '*');
    bump(c);
    if (!pointer) eat_lifetime(c);
    if (!eat_keyword(c, "mut") && pointer) eat_keyword(c, "const");
    return type(c, false);
  }
  if (is_punct(i, '!') || is_underscore(i)) {
    bump(c);
    return true;
  }
  if (is_punct(i, '<')) return qualified_path(c);
  if (s_[i].kind == TokenKind::Punct && !is_punct(i, '$') && !peek_op(c, "::")) {
    return fail(c, "expected type");
  }
  return keyword_or_path_type(c, allow_plus);
}

bool Parser::keyword_or_path_type(Cursor& c, bool allow_plus) {
  const std::uint32_t i = c.pos;
  if (is_keyword(i, "fn") || is_keyword(i, "unsafe") || is_keyword(i, "extern"))
    return fn_pointer(c);
  if (is_keyword(i, "for")) {
    bump(c);
    if (!peek_punct(c, '<')) return fail(c, "expected `<`");
    if (!generic_params(c)) return false;
    if (peek_keyword(c, "fn") || peek_keyword(c, "unsafe") || peek_keyword(c, "extern")) {
      return fn_pointer(c);
    }
    // A bare trait object with a binder, `for<'a> Trait<'a>`.
    return bound(c) && plus_bounds(c, allow_plus);
  }
  if (is_keyword(i, "impl")) {
    bump(c);
    return bounds(c, allow_plus, true);
  }
  // `dyn` is a name in 2015 code unless a bound follows it.
  if (is_keyword(i, "dyn") && !peek_op(c, "::", 1) && !peek_punct(c, '<', 1) && bound_start(c, 1)) {
    bump(c);
    return bounds(c, allow_plus, true);
  }
  if (!peek_op(c, "::") && segment_len(c, 0) == 0) return fail(c, "expected type");
  if (!type_path(c)) return false;
  if (peek_punct(c, '!') && ahead(c, 1) != kNoToken && s_[ahead(c, 1)].kind == TokenKind::Group) {
    // A macro in type position, `m!(...)`.
    bump(c, 2);
    return true;
  }
  // A bare trait object, `Box<Trait + Send>` in 2015 code.
  return plus_bounds(c, allow_plus);
}

bool Parser::plus_bounds(Cursor& c, bool allow_plus) {
  if (!allow_plus || !peek_punct(c, '+')) return true;
  bump(c);
  return bounds(c, true, false);
}

bool Parser::paren_type(Cursor& c, bool allow_plus) {
  const std::uint32_t g = c.pos;
  bump(c);
  Cursor in = enter(g);
  if (at_end(in)) return true;
  if (!type(in, true)) return false;
  // A parenthesized type, which a trait object may continue: `(Tr) + Send`.
  if (at_end(in)) return plus_bounds(c, allow_plus);
  while (eat_punct(in, ',')) {
    if (at_end(in)) return true;
    if (!type(in, true)) return false;
  }
  return at_end(in) || fail(in, "expected `,`");
}

bool Parser::array_type(Cursor& c) {
  const std::uint32_t g = c.pos;
  bump(c);
  Cursor in = enter(g);
  if (!type(in, true)) return false;
  if (at_end(in)) return true;
  if (!eat_punct(in, ';')) return fail(in, "expected `;`");
  // The length: a balanced expression up to the `]`.
  return !at_end(in) || fail(in, "expected expression");
}

bool Parser::qualified_path(Cursor& c) {
  bump(c);
  if (!type(c, true)) return false;
  if (eat_keyword(c, "as") && !type_path(c)) return false;
  if (!eat_punct(c, '>')) return fail(c, "expected `>`");
  if (!peek_op(c, "::")) return fail(c, "expected `::`");
  return path_tail(c);
}

bool Parser::type_path(Cursor& c) {
  if (peek_op(c, "::")) bump(c, 2);
  if (!path_segment(c)) return fail(c, "expected identifier");
  return segment_args(c) && path_tail(c);
}

bool Parser::path_tail(Cursor& c) {
  while (peek_op(c, "::")) {
    bump(c, 2);
    if (!path_segment(c)) return fail(c, "expected identifier");
    if (!segment_args(c)) return false;
  }
  return true;
}

bool Parser::segment_args(Cursor& c) {
  if (peek_op(c, "::") && peek_punct(c, '<', 2)) {
    bump(c, 2);
    return generic_args(c);
  }
  if (peek_punct(c, '<')) return generic_args(c);
  if (is_group(ahead(c, 0), Delimiter::Parenthesis)) return fn_sugar(c);
  return true;
}

bool Parser::fn_sugar(Cursor& c) {
  const std::uint32_t g = c.pos;
  bump(c);
  Cursor in = enter(g);
  // Return type notation, `method(..)`, has no types.
  const bool rtn = peek_op(in, "..") && ahead(in, 2) == kNoToken;
  if (!rtn && !comma_list(in, [&] { return type(in, true); })) return false;
  if (!peek_op(c, "->")) return true;
  bump(c, 2);
  return type(c, false);
}

bool Parser::generic_args(Cursor& c) {
  Nest nest(*this);
  if (too_deep(c)) return false;
  bump(c);
  return angle_list(c, [&] { return generic_arg(c); });
}

bool Parser::const_arg(Cursor& c) {
  const std::uint32_t i = ahead(c, 0);
  if (is_literal(i) || is_group(i, Delimiter::Brace) || is_keyword(i, "true") ||
      is_keyword(i, "false")) {
    bump(c);
    return true;
  }
  if (is_punct(i, '-') && is_literal(ahead(c, 1))) {
    bump(c, 2);
    return true;
  }
  return false;
}

bool Parser::generic_arg(Cursor& c) {
  if (eat_lifetime(c) || const_arg(c)) return true;
  // A type, or the name of an associated item constrained by `=` or `:`
  // (`Item = T`, `Assoc<'a>: Bound`, `method(..): Send`).
  if (!type(c, true)) return false;
  if (peek_eq(c)) {
    bump(c);
    return const_arg(c) || type(c, true);
  }
  if (peek_colon(c)) {
    bump(c);
    return bounds(c, true, false);
  }
  return true;
}

bool Parser::fn_pointer(Cursor& c) {
  if (eat_keyword(c, "for")) {
    if (!peek_punct(c, '<')) return fail(c, "expected `<`");
    if (!generic_params(c)) return false;
  }
  eat_keyword(c, "unsafe");
  if (eat_keyword(c, "extern") && is_literal(unwrap_none(ahead(c, 0)))) bump(c);
  if (!eat_keyword(c, "fn")) return fail(c, "expected `fn`");
  const std::uint32_t g = ahead(c, 0);
  if (!is_group(g, Delimiter::Parenthesis)) return fail(c, "expected `(`");
  bump(c);
  if (!fn_pointer_params(g)) return false;
  if (!peek_op(c, "->")) return true;
  bump(c, 2);
  return type(c, false);
}

bool Parser::fn_pointer_params(std::uint32_t group) {
  Cursor in = enter(group);
  return comma_list(in, [&] {
    if (!attributes(in, nullptr)) return false;
    const std::uint32_t i = ahead(in, 0);
    const bool named = name_at(i) != kNoToken || is_underscore(unwrap_none(i));
    if (named && peek_colon(in, 1)) bump(in, 2);
    if (!peek_op(in, "...")) return type(in, true);
    bump(in, 3);
    return true;
  });
}

}  // namespace welm::parser_detail
