// Generic parameters, trait bounds and where clauses.
#include "parser/parser_internal.h"
#include "tokens/keywords.h"

namespace welm::parser_detail {

// Checks generic parameters, bounds and where clauses by moving the shared cursor over them; the
// result is only success or a recorded error. A parameter or predicate hands what follows its `:`
// to `bounds`, which reads one `bound` after another, and a `for<...>` inside a bound leads back
// to `generic_params`. That cycle is why `generic_params`, `bounds` and `bound` count nesting and
// stop when it is too deep. Callers must have seen the `<` or the `where`, because the first step
// drops one tree without looking at it.
bool Parser::generic_params(Cursor& c) {
  Nest nest(*this);
  if (too_deep(c)) return false;
  bump(c);
  return angle_list(c, [&] { return generic_param(c); });
}

bool Parser::generic_param(Cursor& c) {
  if (!attributes(c, nullptr)) return false;
  std::uint32_t name = 0;
  if (eat_lifetime(c)) {
    if (!peek_colon(c)) return true;
    bump(c);
    // Not required: `'a:` with nothing after the colon is accepted.
    return bounds(c, true, false);
  }
  if (eat_keyword(c, "const")) {
    if (!eat_name(c, &name)) return fail(c, "expected identifier");
    if (!peek_colon(c)) return fail(c, "expected `:`");
    bump(c);
    if (!type(c, false)) return false;
    if (!peek_eq(c)) return true;
    bump(c);
    return const_arg(c) || type(c, false);
  }
  if (!eat_name(c, &name)) return fail(c, "expected generic parameter");
  if (peek_colon(c)) {
    bump(c);
    if (!bounds(c, true, false)) return false;
  }
  if (!peek_eq(c)) return true;
  bump(c);
  return type(c, true);
}

bool Parser::bound_start(const Cursor& c, unsigned k) const {
  const std::uint32_t i = ahead(c, k);
  if (i == kNoToken) return false;
  if (lifetime_len(c, k) > 0) return true;
  if (is_group(i, Delimiter::Parenthesis) || is_group(i, Delimiter::None)) return true;
  // `end == i + 2` leaves room for one token, so only `[const]` matches.
  if (is_group(i, Delimiter::Bracket)) return s_[i].end == i + 2 && is_keyword(i + 1, "const");
  if (is_punct(i, '?') || is_punct(i, '~') || is_punct(i, '!') || is_punct(i, '$')) {
    return true;
  }
  if (peek_op(c, "::", k)) return true;
  if (!is_ident(i) || is_underscore(i)) return false;
  const Text w = s_[i].text;
  if (s_[i].is_raw || w == "for" || w == "const" || w == "use" || w == "$crate") {
    return true;
  }
  return name_at(i) != kNoToken || is_path_keyword(w);
}

bool Parser::bounds(Cursor& c, bool allow_plus, bool required) {
  Nest nest(*this);
  if (too_deep(c)) return false;
  // With nothing that can start a bound, `T:` alone passes unless the caller requires one, as the
  // parenthesized form does.
  if (!bound_start(c, 0)) return !required || fail(c, "expected trait bound");
  for (;;) {
    if (!bound(c)) return false;
    // Without `allow_plus` a `+` stays unread for the caller.
    if (!allow_plus || !peek_punct(c, '+')) return true;
    bump(c);
    // A trailing `+` is allowed.
    if (!bound_start(c, 0)) return true;
  }
}

bool Parser::bound(Cursor& c) {
  Nest nest(*this);
  if (too_deep(c)) return false;
  if (eat_lifetime(c)) return true;
  const std::uint32_t i = ahead(c, 0);
  if (is_group(i, Delimiter::Parenthesis)) {
    bump(c);
    Cursor in = enter(i);
    if (!bounds(in, true, true)) return false;
    // The bounds must fill the parentheses; a leftover tree is an error.
    return at_end(in) || fail(in, "expected `)`");
  }
  if (!bound_modifiers(c)) return false;
  if (peek_keyword(c, "use") && peek_punct(c, '<', 1)) {
    // Precise capturing, `use<'a, T>`.
    bump(c);
    return generic_args(c);
  }
  // Modifiers may stand before parentheses, as in `?(Copy)`; the group is then read by the branch
  // above, one level deeper.
  if (is_group(ahead(c, 0), Delimiter::Parenthesis)) return bound(c);
  return type_path(c);
}

bool Parser::bound_modifiers(Cursor& c) {
  for (;;) {
    const std::uint32_t i = ahead(c, 0);
    if (is_keyword(i, "for") && peek_punct(c, '<', 1)) {
      // Only `for` is dropped here; `generic_params` takes the `<` itself.
      bump(c);
      if (!generic_params(c)) return false;
    } else if (is_punct(i, '~') && peek_keyword(c, "const", 1)) {
      bump(c, 2);
    } else if (is_group(i, Delimiter::Bracket) && s_[i].end == i + 2 &&
               is_keyword(i + 1, "const")) {
      bump(c);
    } else if (is_keyword(i, "const") || is_keyword(i, "async") || is_punct(i, '?') ||
               is_punct(i, '!')) {
      bump(c);
    } else {
      return true;
    }
  }
}

bool Parser::where_clause(Cursor& c) {
  bump(c);
  for (;;) {
    const std::uint32_t i = ahead(c, 0);
    // These end the clause even right after `where` or a trailing comma. `=` is among them because
    // an alias or const can have its value after the clause.
    if (i == kNoToken || is_group(i, Delimiter::Brace) || is_punct(i, ';') || peek_eq(c)) {
      break;
    }
    if (!where_predicate(c)) return false;
    if (!eat_punct(c, ',')) break;
  }
  return true;
}

bool Parser::where_predicate(Cursor& c) {
  // `#[cfg(...)]` on a predicate.
  if (!attributes(c, nullptr)) return false;
  if (peek_keyword(c, "for") && peek_punct(c, '<', 1)) {
    bump(c);
    if (!generic_params(c)) return false;
  }
  if (eat_lifetime(c)) {
    if (!peek_colon(c)) return fail(c, "expected `:`");
    bump(c);
    return bounds(c, true, false);
  }
  if (!type(c, false)) return false;
  if (peek_colon(c)) {
    bump(c);
    return bounds(c, true, false);
  }
  // Nightly equality predicates, `T::Item = u8`.
  if (peek_eq(c)) {
    bump(c);
    return type(c, true);
  }
  return fail(c, "expected `:`");
}

}  // namespace welm::parser_detail
