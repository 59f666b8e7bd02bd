// The item parser's cursor machinery: the token structure check, moving
// through one nesting level, the token tests and `peek`/`eat`/`expect`
// helpers the grammar functions are written with, names and lifetimes as
// single steps, error reporting and the nesting bound.
#include "parser/parser_internal.h"
#include "tokens/keywords.h"
#include "tokens/token_predicates.h"
#include "tokens/token_walk.h"

namespace welm::parser_detail {

// Reads a flat token array as nested trees, where a group token stores the index one past its
// contents. Grammar functions move a cursor over one level at a time: tests and `peek` helpers
// leave it alone, `eat` helpers move it only on a match, and `expect_punct` also records an error.
// Looking past the level gives `kNoToken`, which the token tests answer with false. The structure
// check has to pass first, since the walk relies on group ends; it also rejects an input long
// enough for a real index to equal `kNoToken`.
bool Parser::check_structure() {
  if (s_.size() >= kNoToken) return fail_at(kNoToken, "input too large");
  const std::uint32_t bad = first_unnested_group(s_, arena_);
  return bad == kNoToken || fail_at(bad, "malformed token stream");
}

Cursor Parser::top() const {
  return Cursor{0, static_cast<std::uint32_t>(s_.size()), kNoToken, kNoToken};
}

Cursor Parser::enter(std::uint32_t group) const {
  // The contents start right after the group token; for an empty group that is already its `end`,
  // so the cursor starts out finished.
  return Cursor{group + 1, s_[group].end, group, kNoToken};
}

std::uint32_t Parser::ahead(const Cursor& c, unsigned k) const {
  std::uint32_t i = c.pos;
  // `k` counts trees, not tokens: in `a (b c) d`, numbered 0 to 4 with the group at 1, tree 2 is
  // `d` at index 4.
  for (; k > 0 && i < c.end; --k) i = next_tree(s_, i);
  return i < c.end ? i : kNoToken;
}

void Parser::bump(Cursor& c, unsigned n) const {
  for (; n > 0 && c.pos < c.end; --n) {
    c.prev = c.pos;
    c.pos = next_tree(s_, c.pos);
  }
}

bool Parser::is_punct(std::uint32_t i, char ch) const {
  return i != kNoToken && welm::is_punct(s_[i], ch);
}

bool Parser::is_joint(std::uint32_t i) const {
  return i != kNoToken && s_[i].spacing == Spacing::Joint;
}

bool Parser::is_keyword(std::uint32_t i, Text word) const {
  return i != kNoToken && is_word(s_[i], word);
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
  return is_keyword(i, "_") || is_punct(i, '_');
}

bool Parser::peek_punct(const Cursor& c, char ch, unsigned k) const {
  return is_punct(ahead(c, k), ch);
}

bool Parser::peek_keyword(const Cursor& c, Text w, unsigned k) const {
  return is_keyword(ahead(c, k), w);
}

bool Parser::peek_op(const Cursor& c, Text op, unsigned k) const {
  for (std::size_t j = 0; j < op.size(); ++j) {
    const std::uint32_t i = ahead(c, k + static_cast<unsigned>(j));
    if (!is_punct(i, op[j])) return false;
    // Spacing tells `::` from `: :`. The last character's own spacing is not looked at, so a
    // longer run of punctuation matches too.
    if (j + 1 < op.size() && !is_joint(i)) return false;
  }
  return true;
}

bool Parser::peek_colon(const Cursor& c, unsigned k) const {
  return peek_punct(c, ':', k) && !peek_op(c, "::", k);
}

bool Parser::peek_eq(const Cursor& c, unsigned k) const {
  return peek_punct(c, '=', k) && !peek_op(c, "==", k) && !peek_op(c, "=>", k);
}

bool Parser::eat_punct(Cursor& c, char ch) {
  if (!peek_punct(c, ch)) return false;
  bump(c);
  return true;
}

bool Parser::eat_keyword(Cursor& c, Text w) {
  if (!peek_keyword(c, w)) return false;
  bump(c);
  return true;
}

bool Parser::expect_punct(Cursor& c, char ch, Text msg) { return eat_punct(c, ch) || fail(c, msg); }

std::uint32_t Parser::unwrap_none(std::uint32_t i) const {
  for (int n = 0; n < kMaxNestingDepth && is_group(i, Delimiter::None); ++n) {
    // An empty group must stop the walk before `next_tree` is asked about a token outside it; a
    // group with several trees stops it too.
    if (s_[i].end == i + 1 || next_tree(s_, i + 1) != s_[i].end) break;
    i = i + 1;
  }
  return i;
}

std::uint32_t Parser::name_at(std::uint32_t i) const {
  const std::uint32_t j = unwrap_none(i);
  if (!is_ident(j) || is_underscore(j)) return kNoToken;
  // A raw identifier skips the keyword test, so `r#type` is a name and `type` is not.
  if (!s_[j].is_raw && is_strict_keyword(s_[j].text)) return kNoToken;
  return j;
}

bool Parser::eat_name(Cursor& c, std::uint32_t* out, bool allow_underscore) {
  const std::uint32_t i = ahead(c, 0);
  std::uint32_t j = name_at(i);
  if (j == kNoToken && allow_underscore && is_underscore(unwrap_none(i))) {
    j = unwrap_none(i);
  }
  if (j == kNoToken) return false;
  *out = j;
  // `*out` may lie inside an invisible group, but the cursor steps over the whole group as one
  // tree.
  bump(c);
  return true;
}

unsigned Parser::lifetime_len(const Cursor& c, unsigned k) const {
  const std::uint32_t i = ahead(c, k);
  if (is_punct(i, '\'')) {
    const std::uint32_t j = ahead(c, k + 1);
    return is_ident(j) || is_underscore(j) ? 2 : 0;
  }
  // A `$l:lifetime` fragment: an invisible group holding `'a`.
  std::uint32_t g = i;
  for (int n = 0; n < kMaxNestingDepth && is_group(g, Delimiter::None); ++n) {
    // `end == g + 3` means exactly two tokens after the group token, so both reads stay inside the
    // group.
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

bool Parser::fail(const Cursor& c, Text msg) {
  if (!at_end(c)) return fail_at(c.pos, msg);
  // At the end of a level there is no tree to point at: the last one consumed is used, or the
  // group itself if there was none.
  return fail_at(c.prev != kNoToken ? c.prev : c.group, msg);
}

bool Parser::fail_at(std::uint32_t i, Text msg) {
  // The first error is the one reported: later ones follow from it.
  if (!failed_) {
    failed_ = true;
    err_ = ParseError{msg, i, i};
  }
  return false;
}

bool Parser::too_deep(const Cursor& c) {
  // `Nest` has already counted the caller's own level, so depth 256 still passes and 257 fails.
  if (depth_ <= kMaxNestingDepth) return false;
  fail(c, "nesting too deep");
  return true;
}

}  // namespace welm::parser_detail
