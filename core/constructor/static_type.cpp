// A static's type with elided lifetimes written as 'static: see static_type.h.
#include "constructor/static_type.h"

namespace welm {

namespace {

// Past this nesting depth a type is copied as it stands: no real type comes
// near it, and it bounds the recursion for any input.
constexpr int kMaxDepth = 128;

bool is_punct(const Token& t, char c) {
  return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c;
}

bool is_elided_ref(const TokenStream& input, std::uint32_t i, std::uint32_t end) {
  return is_punct(input[i], '&') && (i + 1 == end || !is_punct(input[i + 1], '\''));
}

bool is_anonymous_lifetime(const TokenStream& input, std::uint32_t i, std::uint32_t end) {
  return is_punct(input[i], '\'') && i + 1 < end && input[i + 1].kind == TokenKind::Ident &&
         input[i + 1].text == "_";
}

}  // namespace

StaticType::StaticType(const TokenStream& input, TokenRange range)
    : input_(input), range_(range), elided_(range.end - range.begin, 0) {
  // Marks each open group that holds an elided lifetime, and passes the mark
  // on to its parent when it closes.
  std::vector<std::uint32_t> open;
  for (std::uint32_t i = range.begin; i <= range.end; ++i) {
    while (!open.empty() && input[open.back()].end == i) {
      std::uint32_t group = open.back();
      open.pop_back();
      if (marked(group) && !open.empty()) elided_[open.back() - range.begin] = 1;
    }
    if (i == range.end) break;
    if (input[i].kind == TokenKind::Group) {
      open.push_back(i);
    } else if (!open.empty()) {
      std::uint32_t end = input[open.back()].end;
      if (is_elided_ref(input, i, end) || is_anonymous_lifetime(input, i, end)) {
        elided_[open.back() - range.begin] = 1;
      }
    }
  }
}

void StaticType::write(TokenBuilder& b) const { write_range(b, range_, 0); }

// In an array type `[T; N]` only `T` is a type.
void StaticType::write_range(TokenBuilder& b, TokenRange range, int depth) const {
  std::uint32_t semicolon = range.begin;
  while (semicolon < range.end && !is_punct(input_[semicolon], ';')) {
    semicolon = next_tree(input_, semicolon);
  }
  write_trees(b, TokenRange{range.begin, semicolon}, depth);
  b.copy(input_, TokenRange{semicolon, range.end});
}

void StaticType::write_trees(TokenBuilder& b, TokenRange range, int depth) const {
  std::uint32_t i = range.begin;
  while (i < range.end) {
    const Token& t = input_[i];
    std::uint32_t next = next_tree(input_, i);
    if (t.kind == TokenKind::Group && is_signature(i, range.begin)) {
      if (next + 1 < range.end && is_punct(input_[next], '-') && is_punct(input_[next + 1], '>')) {
        next = return_type_end(next + 2, range.end);
      }
      b.copy(input_, TokenRange{i, next});
    } else if (t.kind == TokenKind::Group && t.delimiter != Delimiter::Brace && marked(i) &&
               depth < kMaxDepth) {
      std::size_t open = b.size();
      b.group(t.delimiter, [&] { write_range(b, TokenRange{i + 1, t.end}, depth + 1); });
      b.set_origin(open, SpanOrigin::InputSpan, i);
    } else {
      b.copy_tree(input_, i);
      if (is_elided_ref(input_, i, range.end)) b.lifetime_static();
      if (is_anonymous_lifetime(input_, i, range.end)) {
        b.ident("static");
        ++next;
      }
    }
    i = next;
  }
}

// A parenthesis group right after an identifier is a function signature
// (`fn(&str)`, `Fn(&str)`): its lifetimes and its return type's belong to it.
bool StaticType::is_signature(std::uint32_t group, std::uint32_t begin) const {
  return input_[group].delimiter == Delimiter::Parenthesis && group > begin &&
         input_[group - 1].kind == TokenKind::Ident;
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
    if (depth == 0 && (is_punct(t, ',') || is_punct(t, '+') || is_punct(t, ';') ||
                       is_punct(t, '='))) {
      break;
    }
    i = next_tree(input_, i);
  }
  return i;
}

}  // namespace welm
