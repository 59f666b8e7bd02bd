// The start of every item: expressions skipped as one step, outer
// attributes and visibility. The cursor machinery is in parser_cursor.cpp,
// the entry points, items as a whole and function items in parser.cpp, the
// other item kinds in parser_items.cpp and parser_modules.cpp, types and
// generics in parser_types.cpp and parser_generics.cpp.
#include "parser/parser_internal.h"
#include "tokens/keywords.h"
#include "tokens/token_walk.h"

namespace welm::parser_detail {

namespace {

// Keywords that may start an item after an obsolete `crate` visibility.
constexpr Text kItemKeywords[] = {
    "fn",   "const",   "async", "unsafe", "extern",      "static", "struct",
    "enum", "union",   "type",  "trait",  "impl",        "mod",    "use",
    "auto", "default", "safe",  "gen",    "macro_rules",
};

}  // namespace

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
      if (peek_op(c, "->")) {
        bump(c, 2);
        continue;
      }
      if (peek_punct(c, '<')) ++angle;
      if (peek_punct(c, '>')) --angle;
    }
    bump(c);
  }
}

bool Parser::expr(Cursor& c, bool stop_at_comma, TokenRange* out) {
  const std::uint32_t begin = c.pos;
  skip_expr(c, stop_at_comma);
  if (c.pos == begin) return fail(c, "expected expression");
  if (out != nullptr) *out = TokenRange{begin, c.pos};
  return true;
}

// --- attributes -------------------------------------------------------------

bool Parser::attributes(Cursor& c, Array<Attribute>* outer) {
  while (peek_punct(c, '#')) {
    if (!attribute(c, outer)) return false;
  }
  return true;
}

bool Parser::attribute(Cursor& c, Array<Attribute>* outer) {
  Attribute attr;
  attr.tokens.begin = c.pos;
  bump(c);
  if (eat_punct(c, '!')) attr.inner = true;
  const std::uint32_t g = ahead(c, 0);
  if (!is_group(g, Delimiter::Bracket)) return fail(c, "expected `[`");
  bump(c);
  if (!attribute_path(g, attr)) return false;
  attr.tokens.end = c.pos;
  if (outer != nullptr && !attr.inner) outer->push_back(attr);
  return true;
}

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
  if (peek_keyword(in, "unsafe")) {
    const std::uint32_t g = ahead(in, 1);
    if (!is_group(g, Delimiter::Parenthesis)) {
      bump(in);
      return fail(in, "expected `(`");
    }
    attr.is_unsafe = true;
    in = enter(g);
    descend();
  }
  Array<std::uint32_t> path(arena_);
  if (!collect_path(in, path)) return false;
  attr.path = path;
  return true;
}

bool Parser::collect_path(Cursor& c, Array<std::uint32_t>& path) {
  Nest nest(*this);
  if (too_deep(c)) return false;
  if (peek_op(c, "::")) bump(c, 2);
  for (;;) {
    const std::uint32_t i = ahead(c, 0);
    if (is_ident(i)) {
      path.push_back(i);
      bump(c);
    } else if (is_punct(i, '$') && is_keyword(ahead(c, 1), "crate")) {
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
  for (Text k : kItemKeywords) {
    if (is_keyword(i, k)) return true;
  }
  return false;
}

bool Parser::visibility(Cursor& c, TokenRange& range, bool& has) {
  range = TokenRange{c.pos, c.pos};
  has = false;
  const std::uint32_t i = ahead(c, 0);
  if (is_keyword(i, "pub")) {
    has = true;
    bump(c);
    const std::uint32_t g = ahead(c, 0);
    if (is_group(g, Delimiter::Parenthesis)) {
      bool restriction = false;
      if (!vis_restriction(g, restriction)) return false;
      if (restriction) bump(c);
    }
  } else if (is_keyword(i, "crate") && is_item_keyword(ahead(c, 1))) {
    has = true;
    bump(c);
  } else if (is_group(i, Delimiter::None)) {
    bool inner_has = false;
    if (none_group_is_vis(i, inner_has)) {
      has = inner_has;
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
  if ((peek_keyword(in, "crate") || peek_keyword(in, "self") || peek_keyword(in, "super")) &&
      ahead(in, 1) == kNoToken) {
    is_restriction = true;
  } else if (eat_keyword(in, "in")) {
    is_restriction = true;
    if (!simple_path(in)) return false;
    if (!at_end(in)) return fail(in, "expected `)`");
  }
  return true;
}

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
    if (peek_keyword(in, "crate") && ahead(in, 1) == kNoToken) {
      has = true;
      return true;
    }
    if (!peek_keyword(in, "pub")) return false;
    // A trial: an `$i:item` fragment starts with `pub` too. Its failure is
    // no error, so the error state is put back.
    TokenRange range;
    bool inner_has = false;
    const bool ok = visibility(in, range, inner_has) && at_end(in);
    failed_ = false;
    has = inner_has;
    return ok;
  }
  return false;
}

}  // namespace welm::parser_detail
