// A static's type with elided lifetimes written as 'static: see static_type.h.
#include "constructor/static_type.h"

#include "constructor/expression.h"
#include "tokens/token_predicates.h"

namespace welm {

namespace {

// Past this nesting depth a type is copied as it stands: no real type comes
// near it, and it bounds the recursion for any input.
constexpr int kMaxRebuildDepth = 128;

// What the writer does with a token (StaticType::flags_).
enum : std::uint8_t {
  // A group whose subtree holds something to change: it is rebuilt.
  kRebuild = 1,
  // A `&` with no lifetime after it: `'static` is written after it.
  kElidedRef = 2,
  // The `'` of `'_`: the lifetime is written `'static`.
  kAnonymous = 4,
  // An invisible group written in parentheses.
  kParens = 8,
  // An invisible group with a `+` at its own top level.
  kBounds = 16,
};

// The tokens of one level as the compiler reads them once invisible groups
// are unwrapped: the leaves and the delimited groups, in order. A delimited
// group starts a level of its own.
struct TypeLevel {
  // The last three tokens of the level, the most recent first.
  std::uint32_t last[3] = {kNoToken, kNoToken, kNoToken};
  // Open angle brackets.
  int angles = 0;
  // A `&` whose next token is not known yet, and how many groups were open
  // around it.
  std::uint32_t pending_ref = kNoToken;
  std::size_t pending_depth = 0;
};

struct TypeGroup {
  std::uint32_t group;
  // Delimited groups: the enclosing level, restored when the group closes.
  TypeLevel outer;
  // Invisible groups: the angle brackets open where it starts, and whether
  // it stands right after `&`, `&'a`, `mut` or `const`, where a type with
  // `+` bounds needs parentheses.
  int angles = 0;
  bool after_ref = false;
};

class TypeScan {
 public:
  TypeScan(TokenView input, TokenRange range, Array<std::uint8_t>& flags, Arena& arena)
      : input_(input), begin_(range.begin), end_(range.end), flags_(flags), open_(arena) {}

  void run(TokenRange range) {
    for (std::uint32_t i = range.begin; i <= range.end; ++i) {
      while (!open_.empty() && input_[open_.back().group].end == i) close();
      if (i == range.end) break;
      const Token& t = input_[i];
      if (is_invisible_group(t)) {
        open_.push_back(TypeGroup{i, {}, level_.angles, after_ref()});
      } else if (t.kind == TokenKind::Group) {
        element(i);
        open_.push_back(TypeGroup{i, level_, 0, false});
        level_ = TypeLevel{};
      } else {
        leaf(i);
      }
    }
    resolve_ref(kNoToken);
  }

 private:
  std::uint8_t& flag(std::uint32_t i) { return flags_[i - begin_]; }

  // Marks the open groups below `depth`, innermost first, as rebuilt. Marks
  // only go outwards from a group to its parents, so the walk stops at the
  // first one already marked.
  void rebuild_open(std::size_t depth) {
    while (depth > 0 && (flag(open_[depth - 1].group) & kRebuild) == 0) {
      flag(open_[--depth].group) |= kRebuild;
    }
  }

  bool after_ref() const {
    const std::uint32_t* last = level_.last;
    if (last[0] == kNoToken) return false;
    const Token& t = input_[last[0]];
    if (is_punct(t, '&') || is_word(t, "mut") || is_word(t, "const")) return true;
    // `&'a`: an identifier after `'` after `&`.
    return t.kind == TokenKind::Ident && last[1] != kNoToken && last[2] != kNoToken &&
           is_punct(input_[last[1]], '\'') && is_punct(input_[last[2]], '&');
  }

  // The token after a pending `&` decides whether a lifetime follows it.
  void resolve_ref(std::uint32_t next) {
    if (level_.pending_ref == kNoToken) return;
    if (next == kNoToken || !is_punct(input_[next], '\'')) {
      flag(level_.pending_ref) |= kElidedRef;
      rebuild_open(level_.pending_depth);
    }
    level_.pending_ref = kNoToken;
  }

  void element(std::uint32_t i) {
    resolve_ref(i);
    level_.last[2] = level_.last[1];
    level_.last[1] = level_.last[0];
    level_.last[0] = i;
  }

  void leaf(std::uint32_t i) {
    const Token& t = input_[i];
    const bool arrow = i > begin_ && level_.last[0] == i - 1 && is_punct(input_[i - 1], '-') &&
                       input_[i - 1].spacing == Spacing::Joint;
    element(i);
    if (is_punct(t, '&')) {
      level_.pending_ref = i;
      level_.pending_depth = open_.size();
    } else if (is_punct(t, '<')) {
      ++level_.angles;
    } else if (is_punct(t, '>') && !arrow) {
      --level_.angles;
    } else if (is_punct(t, '+')) {
      plus();
    } else if (is_punct(t, '\'') && i + 1 < group_end() && is_word(input_[i + 1], "_")) {
      flag(i) |= kAnonymous;
      rebuild_open(open_.size());
    }
  }

  std::uint32_t group_end() const { return open_.empty() ? end_ : input_[open_.back().group].end; }

  void plus() {
    if (!open_.empty() && is_invisible_group(input_[open_.back().group]) &&
        open_.back().angles == level_.angles) {
      flag(open_.back().group) |= kBounds;
    }
  }

  void close() {
    // A `&` is never the last token of a fragment; if one is, nothing
    // inside the group follows it.
    if (level_.pending_ref != kNoToken && level_.pending_depth >= open_.size()) {
      resolve_ref(kNoToken);
    }
    const TypeGroup g = open_.back();
    open_.pop_back();
    if (!is_invisible_group(input_[g.group])) {
      level_ = g.outer;
      return;
    }
    if ((flag(g.group) & kBounds) == 0) return;
    if (g.after_ref) {
      // In parentheses, the bounds are the group's alone, not the enclosing one's.
      flag(g.group) |= kParens;
      rebuild_open(open_.size());
    } else if (!open_.empty() && is_invisible_group(input_[open_.back().group]) &&
               open_.back().angles == g.angles) {
      flag(open_.back().group) |= kBounds;
    }
  }

  TokenView input_;
  std::uint32_t begin_;
  std::uint32_t end_;
  Array<std::uint8_t>& flags_;
  Array<TypeGroup> open_;
  TypeLevel level_;
};

}  // namespace

StaticType::StaticType(TokenView input, TokenRange range, Arena& arena)
    : input_(input), range_(range), arena_(arena), flags_(arena) {
  if (!flags_.resize(range.end - range.begin)) return;
  TypeScan(input, range, flags_, arena).run(range);
}

void StaticType::write(TokenBuilder& b) const {
  if (flags_.size() == range_.end - range_.begin) write_range(b, range_, 0, false);
}

// In an array type `[T; N]` only `T` is a type; `N` is an expression.
void StaticType::write_range(TokenBuilder& b, TokenRange range, int depth, bool in_parens) const {
  std::uint32_t semicolon = range.begin;
  while (semicolon < range.end && !is_punct(input_[semicolon], ';')) {
    semicolon = next_tree(input_, semicolon);
  }
  write_trees(b, TokenRange{range.begin, semicolon}, depth, in_parens);
  if (semicolon == range.end) return;
  b.copy_tree(input_, semicolon);
  write_expression(b, input_, TokenRange{semicolon + 1, range.end}, arena_);
}

// `in_parens`: the range is all that a generated parenthesis group holds,
// so an invisible group that is all of it needs no parentheses of its own.
void StaticType::write_trees(TokenBuilder& b, TokenRange range, int depth, bool in_parens) const {
  const bool alone = in_parens && is_one_tree(input_, range);
  std::uint32_t i = range.begin;
  std::uint32_t previous = kNoToken;
  while (i < range.end) {
    const Token& t = input_[i];
    std::uint32_t next = next_tree(input_, i);
    const bool macro_args = previous != kNoToken && is_punct(input_[previous], '!');
    previous = i;
    if (t.kind == TokenKind::Group && macro_args) {
      // A type macro's input (`text!(&str)`) is the macro's to read.
      b.copy_tree(input_, i);
    } else if (t.kind == TokenKind::Group && is_signature(i, range.begin)) {
      if (next + 1 < range.end && is_punct(input_[next], '-') && is_punct(input_[next + 1], '>')) {
        next = return_type_end(next + 2, range.end);
      }
      b.copy(input_, TokenRange{i, next});
    } else if (t.kind == TokenKind::Group && has(i, kParens) && !alone &&
               depth < kMaxRebuildDepth) {
      b.group(Delimiter::Parenthesis, [&] { write_group(b, i, depth, true); });
    } else if (t.kind == TokenKind::Group) {
      write_group(b, i, depth, alone);
    } else {
      b.copy_tree(input_, i);
      if (has(i, kElidedRef)) b.lifetime_static();
      if (has(i, kAnonymous) && next < range.end) {
        b.ident("static");
        ++next;
      }
    }
    i = next;
  }
}

void StaticType::write_group(TokenBuilder& b, std::uint32_t group, int depth,
                             bool in_parens) const {
  const Token& t = input_[group];
  if (!has(group, kRebuild) || t.delimiter == Delimiter::Brace || depth >= kMaxRebuildDepth) {
    return b.copy_tree(input_, group);
  }
  // Only an invisible group is transparent to the parentheses around it.
  const bool inner_in_parens = in_parens && t.delimiter == Delimiter::None;
  std::size_t open = b.size();
  b.group(t.delimiter, [&] {
    write_range(b, TokenRange{group + 1, t.end}, depth + 1, inner_in_parens);
  });
  b.set_origin(open, SpanOrigin::InputSpan, group);
}

// A parenthesis group right after an identifier is a function signature
// (`fn(&str)`, `Fn(&str)`): its lifetimes and its return type's belong to it.
// After `mut`, `const`, `dyn` or `impl` it is a parenthesised type.
bool StaticType::is_signature(std::uint32_t group, std::uint32_t begin) const {
  if (input_[group].delimiter != Delimiter::Parenthesis || group <= begin) return false;
  const Token& before = input_[group - 1];
  return before.kind == TokenKind::Ident && !(is_word(before, "mut") || is_word(before, "const") ||
                                              is_word(before, "dyn") || is_word(before, "impl"));
}

// The end of a signature's `-> T` starting at `i`: the first `,`, `+`, `;`,
// `=` or unmatched `>` outside the return type's own angle brackets.
std::uint32_t StaticType::return_type_end(std::uint32_t i, std::uint32_t end) const {
  int depth = 0;
  while (i < end) {
    const Token& t = input_[i];
    if (is_punct(t, '-') && i + 1 < end && is_punct(input_[i + 1], '>')) {
      i += 2;
      continue;
    }
    if (is_punct(t, '<')) ++depth;
    if (is_punct(t, '>') && depth-- == 0) break;
    if (depth == 0 &&
        (is_punct(t, ',') || is_punct(t, '+') || is_punct(t, ';') || is_punct(t, '='))) {
      break;
    }
    i = next_tree(input_, i);
  }
  return i;
}

}  // namespace welm
