// The item parser's shared machinery and the start of every item: token
// helpers, error reporting, the nesting bound, outer attributes and
// visibility. The entry points, items as a whole and function items are in
// parser.cpp, the other item kinds in parser_items.cpp, types and generics
// in parser_types.cpp.
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/keywords.h"
#include "syntax/parser_internal.h"
#include "syntax/token_walk.h"

namespace welm::parser_detail {

namespace {

// Keywords that may start an item after an obsolete `crate` visibility.
constexpr std::string_view kItemKeywords[] = {
    "fn",   "const",   "async", "unsafe", "extern",      "static", "struct",
    "enum", "union",   "type",  "trait",  "impl",        "mod",    "use",
    "auto", "default", "safe",  "gen",    "macro_rules",
};

}  // namespace

// Runs the two checks the index arithmetic relies on. ahead, bump and enter follow a group's `end`
// without testing it, so a stream that fails here must not be walked.
bool Parser::check_structure() {
  // Indices are 32 bits wide and kNoToken is the largest of them, so a size below it keeps every
  // index, and the end of the stream, distinct from the sentinel.
  if (s_.size() >= kNoToken) return fail_at(kNoToken, "input too large");
  const std::uint32_t bad = first_unnested_group(s_);
  return bad == kNoToken || fail_at(bad, "malformed token stream");
}

Cursor Parser::top() const {
  return Cursor{0, static_cast<std::uint32_t>(s_.size()), kNoToken, kNoToken};
}

// `group` must be the index of a group token. The cursor covers just its inner tokens, and `prev`
// starts unset so that an error in an empty group is reported at the group itself.
Cursor Parser::enter(std::uint32_t group) const {
  return Cursor{group + 1, s_[group].end, group, kNoToken};
}

// Counts whole trees, not tokens: at the start of `pub (crate) fn`, k = 2 gives `fn`, which has
// index 3 because `crate` lies inside the group. Past the end the result is kNoToken, which the
// is_* tests answer with false, so callers can test it directly.
std::uint32_t Parser::ahead(const Cursor& c, unsigned k) const {
  std::uint32_t i = c.pos;
  for (; k > 0 && i < c.end; --k) i = next_tree(s_, i);
  return i < c.end ? i : kNoToken;
}

// Stops quietly at the end of the cursor. `prev` keeps the start of the last tree passed, where
// fail() reports an error once nothing is left.
void Parser::bump(Cursor& c, unsigned n) const {
  for (; n > 0 && c.pos < c.end; --n) {
    c.prev = c.pos;
    c.pos = next_tree(s_, c.pos);
  }
}

bool Parser::is_punct(std::uint32_t i, char ch) const {
  if (i == kNoToken || s_[i].kind != TokenKind::Punct) return false;
  return s_[i].text.size() == 1 && s_[i].text[0] == ch;
}

bool Parser::is_joint(std::uint32_t i) const {
  return i != kNoToken && s_[i].spacing == Spacing::Joint;
}

// A raw identifier such as `r#pub` is a name, so it does not match the keyword.
bool Parser::is_kw(std::uint32_t i, std::string_view word) const {
  return i != kNoToken && s_[i].kind == TokenKind::Ident && !s_[i].is_raw && s_[i].text == word;
}

bool Parser::is_ident(std::uint32_t i) const {
  return i != kNoToken && s_[i].kind == TokenKind::Ident;
}

bool Parser::is_group(std::uint32_t i, Delimiter d) const {
  return i != kNoToken && s_[i].kind == TokenKind::Group && s_[i].delimiter == d;
}

bool Parser::is_literal(std::uint32_t i) const {
  return i != kNoToken && s_[i].kind == TokenKind::Literal;
}

bool Parser::is_underscore(std::uint32_t i) const {
  // `_` reaches a procedural macro as an identifier; accept a punctuation
  // `_` too, from hand-made streams.
  return is_kw(i, "_") || is_punct(i, '_');
}

bool Parser::peek_punct(const Cursor& c, char ch, unsigned k) const {
  return is_punct(ahead(c, k), ch);
}

bool Parser::peek_kw(const Cursor& c, std::string_view w, unsigned k) const {
  return is_kw(ahead(c, k), w);
}

bool Parser::peek_op(const Cursor& c, std::string_view op, unsigned k) const {
  for (std::size_t j = 0; j < op.size(); ++j) {
    const std::uint32_t i = ahead(c, k + static_cast<unsigned>(j));
    if (!is_punct(i, op[j])) return false;
    // Each character but the last must be joint with the next, so `: :` is not read as `::`. The
    // spacing of the last one is not tested.
    if (j + 1 < op.size() && !is_joint(i)) return false;
  }
  return true;
}

bool Parser::peek_colon(const Cursor& c, unsigned k) const {
  return peek_punct(c, ':', k) && !peek_op(c, "::", k);
}

// A lone `=`, as before a default or a value; the first character of `==` or `=>` does not count.
bool Parser::peek_eq(const Cursor& c, unsigned k) const {
  return peek_punct(c, '=', k) && !peek_op(c, "==", k) && !peek_op(c, "=>", k);
}

bool Parser::eat_punct(Cursor& c, char ch) {
  if (!peek_punct(c, ch)) return false;
  bump(c);
  return true;
}

bool Parser::eat_kw(Cursor& c, std::string_view w) {
  if (!peek_kw(c, w)) return false;
  bump(c);
  return true;
}

bool Parser::expect_punct(Cursor& c, char ch, const char* msg) {
  return eat_punct(c, ch) || fail(c, msg);
}

// Peels invisible groups for as long as each holds exactly one tree, and returns the index of what
// is inside. A group at 4 with end 6 around an identifier at 5 gives 5.
std::uint32_t Parser::unwrap_none(std::uint32_t i) const {
  for (int n = 0; n < kMaxNestingDepth && is_group(i, Delimiter::None); ++n) {
    // The test for an empty group comes first, since token i + 1 would then lie outside the group.
    if (s_[i].end == i + 1 || next_tree(s_, i + 1) != s_[i].end) break;
    i = i + 1;
  }
  return i;
}

std::uint32_t Parser::name_at(std::uint32_t i) const {
  const std::uint32_t j = unwrap_none(i);
  if (!is_ident(j) || is_underscore(j)) return kNoToken;
  // `r#type` is a valid name although `type` is not.
  if (!s_[j].is_raw && is_strict_keyword(s_[j].text)) return kNoToken;
  return j;
}

// Reports no error and leaves `*out` alone when there is no name, so the caller chooses the
// message.
bool Parser::eat_name(Cursor& c, std::uint32_t* out, bool allow_underscore) {
  const std::uint32_t i = ahead(c, 0);
  std::uint32_t j = name_at(i);
  if (j == kNoToken && allow_underscore && is_underscore(unwrap_none(i))) {
    j = unwrap_none(i);
  }
  if (j == kNoToken) return false;
  *out = j;
  // `*out` may point inside an invisible group, but the cursor passes the whole outer tree.
  bump(c);
  return true;
}

// The result is the number of trees to bump: 2 for a quote and a name, 1 for an invisible group
// holding both, 0 for no lifetime.
unsigned Parser::lifetime_len(const Cursor& c, unsigned k) const {
  const std::uint32_t i = ahead(c, k);
  if (is_punct(i, '\'')) {
    const std::uint32_t j = ahead(c, k + 1);
    return is_ident(j) || is_underscore(j) ? 2 : 0;
  }
  // A `$l:lifetime` fragment: an invisible group holding `'a`.
  std::uint32_t g = i;
  for (int n = 0; n < kMaxNestingDepth && is_group(g, Delimiter::None); ++n) {
    // With the group at 7, the quote is at 8, the name at 9 and `end` is 10, which is 7 + 3.
    if (s_[g].end == g + 3 && is_punct(g + 1, '\'') && (is_ident(g + 2) || is_underscore(g + 2))) {
      return 1;
    }
    if (s_[g].end == g + 1 || next_tree(s_, g + 1) != s_[g].end) break;
    g = g + 1;
  }
  return 0;
}

bool Parser::eat_lifetime(Cursor& c) {
  const unsigned n = lifetime_len(c);
  bump(c, n);
  return n > 0;
}

// Moves to the `;`, the end, or on request the first comma outside turbofish arguments. Commas
// within brackets of any kind are never seen, as a group is passed as one tree. For `f::<A, B>(x),
// y` it stops at the comma before `y`.
void Parser::skip_expr(Cursor& c, bool stop_at_comma) {
  // Depth of turbofish generic arguments (`f::<A, B>()`), whose commas do
  // not end the expression.
  int angle = 0;
  while (!at_end(c) && !peek_punct(c, ';')) {
    if (angle == 0 && stop_at_comma && peek_punct(c, ',')) break;
    if (peek_op(c, "::") && peek_punct(c, '<', 2)) {
      bump(c, 3);
      ++angle;
      continue;
    }
    if (angle > 0) {
      // The `>` of an arrow, as in `::<fn(A) -> B>`, must not be counted as a closing angle
      // bracket.
      if (peek_op(c, "->")) {
        bump(c, 2);
        continue;
      }
      // Angle brackets count only inside a turbofish; elsewhere they are comparisons or shifts.
      // For `::<Vec<A>>` the depth goes 1, 2, 1, 0, one `>` token at a time.
      if (peek_punct(c, '<')) ++angle;
      if (peek_punct(c, '>')) --angle;
    }
    bump(c);
  }
}

bool Parser::expr(Cursor& c, bool stop_at_comma, TokenRange* out) {
  const std::uint32_t begin = c.pos;
  skip_expr(c, stop_at_comma);
  // Only an empty expression is refused here; the tokens passed over are not checked for being a
  // valid one.
  if (c.pos == begin) return fail(c, "expected expression");
  if (out != nullptr) *out = TokenRange{begin, c.pos};
  return true;
}

// At the end of the cursor the error moves back to the last tree passed, or else to the enclosing
// group. At the top level of empty input both are kNoToken, which means the call site.
bool Parser::fail(const Cursor& c, const char* msg) {
  if (!at_end(c)) return fail_at(c.pos, msg);
  return fail_at(c.prev != kNoToken ? c.prev : c.group, msg);
}

// The result is false in every case, so callers can write `return fail_at(...)` or `test ||
// fail_at(...)`.
bool Parser::fail_at(std::uint32_t i, const char* msg) {
  // The first error is the one reported: later ones follow from it.
  if (!failed_) {
    failed_ = true;
    err_ = ParseError{msg, i, i};
  }
  return false;
}

bool Parser::too_deep(const Cursor& c) {
  if (depth_ <= kMaxNestingDepth) return false;
  fail(c, "nesting too deep");
  return true;
}

// --- attributes -------------------------------------------------------------

bool Parser::attributes(Cursor& c, std::vector<Attribute>* outer) {
  while (peek_punct(c, '#')) {
    if (!attribute(c, outer)) return false;
  }
  return true;
}

// An inner attribute `#![...]` is parsed and passed like an outer one, but is not added to
// `outer`.
bool Parser::attribute(Cursor& c, std::vector<Attribute>* outer) {
  Attribute attr;
  attr.tokens.begin = c.pos;
  bump(c);
  if (eat_punct(c, '!')) attr.inner = true;
  const std::uint32_t g = ahead(c, 0);
  if (!is_group(g, Delimiter::Bracket)) return fail(c, "expected `[`");
  bump(c);
  if (!attribute_path(g, attr)) return false;
  attr.tokens.end = c.pos;
  if (outer != nullptr && !attr.inner) outer->push_back(std::move(attr));
  return true;
}

// Reads only the path of the attribute: `derive(Debug)` yields `derive`, and what follows the path
// is left unread.
bool Parser::attribute_path(std::uint32_t group, Attribute& attr) {
  Cursor in = enter(group);
  // A `$m:meta` fragment: the whole meta in invisible groups.
  auto descend = [&] {
    for (int n = 0; n < kMaxNestingDepth && is_group(ahead(in, 0), Delimiter::None) &&
                    ahead(in, 1) == kNoToken;
         ++n) {
      in = enter(in.pos);
    }
  };
  descend();
  if (peek_kw(in, "unsafe")) {
    const std::uint32_t g = ahead(in, 1);
    if (!is_group(g, Delimiter::Parenthesis)) {
      // Moves past `unsafe` so that the error lands on the token found instead of `(`, or on
      // `unsafe` itself if nothing follows.
      bump(in);
      return fail(in, "expected `(`");
    }
    attr.is_unsafe = true;
    in = enter(g);
    descend();
  }
  return collect_path(in, attr.path);
}

// Appends the token index of each segment and leaves the cursor behind the last one. A leading
// `::` is passed but not recorded, so `::a::b` and `a::b` give the same number of entries.
bool Parser::collect_path(Cursor& c, std::vector<std::uint32_t>& path) {
  Nest nest(*this);
  // The function calls itself for each invisible group in a path, so the depth is checked on every
  // entry.
  if (too_deep(c)) return false;
  if (peek_op(c, "::")) bump(c, 2);
  for (;;) {
    const std::uint32_t i = ahead(c, 0);
    if (is_ident(i)) {
      path.push_back(i);
      bump(c);
    } else if (is_punct(i, '$') && is_kw(ahead(c, 1), "crate")) {
      path.push_back(ahead(c, 1));
      bump(c, 2);
    } else if (is_group(i, Delimiter::None)) {
      // A `$p:path` fragment standing for some of the segments.
      Cursor in = enter(i);
      if (!collect_path(in, path)) return false;
      bump(c);
    } else {
      return fail(c, "expected identifier");
    }
    if (!peek_op(c, "::")) return true;
    bump(c, 2);
  }
}

// --- visibility ---------------------------------------------------------------

bool Parser::is_item_keyword(std::uint32_t i) const {
  for (std::string_view k : kItemKeywords) {
    if (is_kw(i, k)) return true;
  }
  return false;
}

// The return value is false only for an error. A missing visibility succeeds with `has` false and
// an empty range at the cursor.
bool Parser::visibility(Cursor& c, TokenRange& range, bool& has) {
  range = TokenRange{c.pos, c.pos};
  has = false;
  const std::uint32_t i = ahead(c, 0);
  if (is_kw(i, "pub")) {
    has = true;
    bump(c);
    const std::uint32_t g = ahead(c, 0);
    if (is_group(g, Delimiter::Parenthesis)) {
      bool restriction = false;
      if (!vis_restriction(g, restriction)) return false;
      // When the parentheses do not restrict, as in `pub (A, B)`, they are left for the caller to
      // read as a type.
      if (restriction) bump(c);
    }
  } else if (is_kw(i, "crate") && is_item_keyword(ahead(c, 1))) {
    // The keyword after `crate` decides: `crate fn` has a visibility, while `crate::A` begins a
    // path.
    has = true;
    bump(c);
  } else if (is_group(i, Delimiter::None)) {
    bool inner_has = false;
    if (none_group_is_vis(i, inner_has)) {
      has = inner_has;
      // An empty `$v:vis` fragment is still a token in the stream, so it is passed and included in
      // the range even though `has` stays false.
      bump(c);
    }
  }
  range.end = c.pos;
  return true;
}

bool Parser::vis_restriction(std::uint32_t group, bool& is_restriction) {
  Cursor in = enter(group);
  // `pub (crate::A)` in a tuple struct is a type, not a restriction: only
  // a lone `crate`, `self` or `super`, or `in path`, restricts.
  is_restriction = false;
  if ((peek_kw(in, "crate") || peek_kw(in, "self") || peek_kw(in, "super")) &&
      ahead(in, 1) == kNoToken) {
    is_restriction = true;
  } else if (eat_kw(in, "in")) {
    is_restriction = true;
    if (!simple_path(in)) return false;
    if (!at_end(in)) return fail(in, "expected `)`");
  }
  return true;
}

// Returns whether the invisible group holds a visibility and nothing else; `has` then tells a
// written one from an empty one.
bool Parser::none_group_is_vis(std::uint32_t i, bool& has) {
  for (int n = 0; n < kMaxNestingDepth; ++n) {
    Cursor in = enter(i);
    if (at_end(in)) {
      has = false;
      return true;
    }
    if (is_group(in.pos, Delimiter::None) && ahead(in, 1) == kNoToken) {
      i = in.pos;
      continue;
    }
    // visibility() accepts `crate` only before an item keyword, which cannot follow inside this
    // group, so a lone `crate` is handled here.
    if (peek_kw(in, "crate") && ahead(in, 1) == kNoToken) {
      has = true;
      return true;
    }
    if (!peek_kw(in, "pub")) return false;
    // A trial: an `$i:item` fragment starts with `pub` too. Its failure is
    // no error, so the error state is put back.
    TokenRange range;
    bool inner_has = false;
    // at_end rejects a group that goes on after the visibility: in `pub fn f() {}` the trial
    // succeeds but stops at `fn`.
    const bool ok = visibility(in, range, inner_has) && at_end(in);
    // Clearing the flag is enough, because the next fail_at overwrites `err_`.
    failed_ = false;
    has = inner_has;
    return ok;
  }
  return false;
}

}  // namespace welm::parser_detail
