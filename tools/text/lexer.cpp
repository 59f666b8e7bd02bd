// The Rust lexer behind lexer.h: source text to the token trees a procedural
// macro would receive from the compiler. It follows rustc's rules for where
// one token ends and the next begins (numbers, lifetimes versus characters,
// raw strings, doc comments), keeps literals as their source text, and
// checks literal contents the way the compiler does, so a text accepted here
// is one the compiler would also lex (the literals: literal_lexer.cpp).
//
// Linear time and no recursion: groups are tracked with an explicit stack,
// so deeply nested input cannot overflow the call stack.
#include "text/lexer.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "text/lexer_internal.h"
#include "text/unicode_ranges.h"
#include "text/utf8.h"

namespace welm::lexer_detail {
namespace {

#define WELM_ESCAPE_TABLES
#include "text/unicode_xid_tables.inc"
#undef WELM_ESCAPE_TABLES

// Offset of the first byte that is not valid UTF-8, or npos.
std::size_t find_invalid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode_utf8(s, i);
    if (d.len == 0) return i;
    i += d.len;
  }
  return std::string_view::npos;
}

// Rust's whitespace is Unicode Pattern_White_Space.
bool is_whitespace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029;
}

bool is_punct_char(char32_t c) {
  constexpr std::string_view kPunct = "=<>!~+-*/%^&|@.,;:#$?";
  return c < 0x80 && kPunct.find(static_cast<char>(c)) != std::string_view::npos;
}

// Appends `v` in hex without leading zeros; `digits` picks the letter case.
void append_hex(std::string& out, std::uint32_t v, const char* digits = "0123456789abcdef") {
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = digits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  while (n > 0) out += buffer[--n];
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Appends one character escaped as Rust's char::escape_debug does; the
// compiler builds a doc comment's string literal that way, character by
// character, so `'` is escaped too and so is every grapheme extender.
void append_escaped(std::string& out, char32_t c) {
  switch (c) {
    case '\0':
      out += "\\0";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '"':
      out += "\\\"";
      return;
    case '\'':
      out += "\\'";
      return;
    default:
      break;
  }
  const bool printable = c >= 0x20 && c < 0x7F;
  if (printable ||
      (c >= 0x80 && !in_ranges(kGraphemeExtendRanges, c) && in_ranges(kPrintableRanges, c))) {
    append_utf8(out, c);
    return;
  }
  out += "\\u{";
  append_hex(out, c);
  out += '}';
}

std::string doc_literal(std::string_view content) {
  std::string out = "\"";
  for (std::size_t i = 0; i < content.size();) {
    const Decoded d = decode_utf8(content, i);
    append_escaped(out, d.c);
    i += d.len;
  }
  out += '"';
  return out;
}

}  // namespace

char32_t Lexer::peek(std::size_t p) const {
  if (p >= src_.size()) return kEof;
  const auto b = static_cast<unsigned char>(src_[p]);
  return b < 0x80 ? b : decode_utf8(src_, p).c;
}

std::size_t Lexer::char_len(std::size_t p) const {
  const auto b = static_cast<unsigned char>(src_[p]);
  return b < 0x80 ? 1 : decode_utf8(src_, p).len;
}

// `p` is at an identifier's first character.
std::size_t Lexer::ident_end(std::size_t p) const {
  p += char_len(p);
  while (p < src_.size() && is_xid_continue(peek(p))) p += char_len(p);
  return p;
}

// `p` is at `//`: `///` (not `////`) is outer, `//!` inner.
DocStyle Lexer::line_doc_style(std::size_t p) const {
  if (peek(p + 2) == '!') return DocStyle::Inner;
  if (peek(p + 2) == '/' && peek(p + 3) != '/') return DocStyle::Outer;
  return DocStyle::None;
}

// `p` is at `/*`: `/**` is outer unless it is `/***` or `/**/`; `/*!` inner.
DocStyle Lexer::block_doc_style(std::size_t p) const {
  if (peek(p + 2) == '!') return DocStyle::Inner;
  const char32_t next = peek(p + 3);
  if (peek(p + 2) == '*' && next != '*' && next != '/') return DocStyle::Outer;
  return DocStyle::None;
}

// `p` is at `/*`; returns the offset past the matching `*/`, counting nested
// comments, or npos when the comment is not closed.
std::size_t Lexer::block_comment_end(std::size_t p) const {
  std::size_t depth = 1;
  for (std::size_t i = p + 2; i + 1 < src_.size();) {
    if (src_[i] == '/' && src_[i + 1] == '*') {
      ++depth;
      i += 2;
    } else if (src_[i] == '*' && src_[i + 1] == '/') {
      i += 2;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

// Skips whitespace and plain (non-doc) comments from `p`.
std::size_t Lexer::skip_trivia(std::size_t p) const {
  while (p < src_.size()) {
    const char32_t c = peek(p);
    if (is_whitespace(c)) {
      p += char_len(p);
    } else if (c == '/' && peek(p + 1) == '/' && line_doc_style(p) == DocStyle::None) {
      p = std::min(src_.find('\n', p), src_.size());
    } else if (c == '/' && peek(p + 1) == '*' && block_doc_style(p) == DocStyle::None) {
      const std::size_t end = block_comment_end(p);
      if (end == std::string_view::npos) return p;
      p = end;
    } else {
      break;
    }
  }
  return p;
}

bool Lexer::fail(std::size_t p, std::string what) {
  error_pos_ = p;
  error_ = std::move(what);
  return false;
}

std::string Lexer::located_message() const {
  std::size_t line = 1;
  std::size_t column = 1;
  const std::size_t end = std::min(error_pos_, src_.size());
  for (std::size_t i = 0; i < end; ++i) {
    const auto b = static_cast<unsigned char>(src_[i]);
    if (b == '\n') {
      ++line;
      column = 1;
    } else if ((b & 0xC0) != 0x80) {
      // Columns count characters, not bytes: skip UTF-8 continuation bytes.
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + error_;
}

std::uint32_t Lexer::push(TokenKind kind, std::string_view text) {
  const auto index = static_cast<std::uint32_t>(out_.size());
  Token t;
  t.kind = kind;
  t.origin = SpanOrigin::Input;
  t.source = index;
  t.text = text;
  out_.push_back(t);
  return index;
}

void Lexer::push_punct(std::string_view text, Spacing spacing) {
  out_[push(TokenKind::Punct, text)].spacing = spacing;
}

void Lexer::push_ident(std::string_view name, bool raw) {
  out_[push(TokenKind::Ident, name)].is_raw = raw;
}

ParseResult<TokenStream> Lexer::run() {
  const std::size_t bad = find_invalid_utf8(src_);
  if (bad != std::string_view::npos) {
    error_pos_ = bad;
    error_ = "invalid UTF-8";
    return ParseError{keep(arena_, located_message()), kNoToken, kNoToken};
  }
  // A guess sized for ordinary code, which spends several bytes a token.
  out_.reserve(src_.size() / 8 + 1);
  skip_bom_and_shebang();
  bool ok = true;
  while (ok && pos_ < src_.size()) ok = step();
  if (ok && !open_.empty()) {
    const char open = src_[open_.back().pos];
    ok = fail(open_.back().pos, std::string("unclosed delimiter `") + open + "`");
  }
  if (!ok) return ParseError{keep(arena_, located_message()), kNoToken, kNoToken};
  return std::move(out_);
}

void Lexer::skip_bom_and_shebang() {
  if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  if (src_.substr(pos_, 2) != "#!") return;
  // `#![attr]` is an inner attribute, not a shebang, even with whitespace or
  // comments between `#!` and `[`.
  if (peek(skip_trivia(pos_ + 2)) == '[') return;
  pos_ = std::min(src_.find('\n', pos_), src_.size());
}

bool Lexer::step() {
  const char c = src_[pos_];
  if (static_cast<unsigned char>(c) >= 0x80) return step_non_ascii();
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      ++pos_;
      return true;
    case '/':
      if (peek(pos_ + 1) == '/') return line_comment();
      if (peek(pos_ + 1) == '*') return block_comment();
      return punct();
    case '(':
      return open_group(Delimiter::Parenthesis, ')');
    case '[':
      return open_group(Delimiter::Bracket, ']');
    case '{':
      return open_group(Delimiter::Brace, '}');
    case ')':
    case ']':
    case '}':
      return close_group();
    case '\'':
      return quote();
    case '"':
      return quoted(pos_, pos_, Quoted::Str);
    case 'r':
    case 'b':
    case 'c':
      return prefixed(c);
    default:
      break;
  }
  if (is_digit(static_cast<char32_t>(c))) return number();
  if (is_id_start(static_cast<char32_t>(c))) return ident();
  if (is_punct_char(static_cast<char32_t>(c))) return punct();
  return unexpected_char();
}

bool Lexer::step_non_ascii() {
  const char32_t c = peek(pos_);
  if (is_whitespace(c)) {
    pos_ += char_len(pos_);
    return true;
  }
  if (is_xid_start(c)) return ident();
  return unexpected_char();
}

// Names the character by code point when it would not show in a message.
bool Lexer::unexpected_char() {
  const char32_t c = peek(pos_);
  std::string what = "unexpected character ";
  if (c >= 0x20 && c != 0x7F && (c < 0x80 || in_ranges(kPrintableRanges, c))) {
    what += "`";
    what.append(src_.substr(pos_, char_len(pos_)));
    what += "`";
    if (c < 0x80) return fail(pos_, std::move(what));
    what += " ";
  }
  std::string code;
  append_hex(code, c, "0123456789ABCDEF");
  if (code.size() < 4) code.insert(0, 4 - code.size(), '0');
  return fail(pos_, what + "(U+" + code + ")");
}

// An operator character: joint when the next character is one too, so the
// macro can glue `::`, `->`, `..=`; a comment that follows counts as space.
bool Lexer::punct() {
  const std::size_t next = pos_ + 1;
  const char32_t n = peek(next);
  const bool comment = n == '/' && (peek(next + 1) == '/' || peek(next + 1) == '*');
  push_punct(src_.substr(pos_, 1), is_punct_char(n) && !comment ? Spacing::Joint : Spacing::Alone);
  pos_ = next;
  return true;
}

bool Lexer::open_group(Delimiter d, char close) {
  const std::uint32_t index = push(TokenKind::Group, std::string_view());
  out_[index].delimiter = d;
  open_.push_back(OpenGroup{index, pos_, close});
  ++pos_;
  return true;
}

bool Lexer::close_group() {
  const char c = src_[pos_];
  if (open_.empty()) return fail(pos_, std::string("unexpected closing delimiter `") + c + "`");
  const OpenGroup group = open_.back();
  if (group.close != c) {
    return fail(pos_, std::string("mismatched closing delimiter `") + c + "`, expected `" +
                          group.close + "`");
  }
  out_[group.token].end = static_cast<std::uint32_t>(out_.size());
  open_.pop_back();
  ++pos_;
  return true;
}

bool Lexer::line_comment() {
  const std::size_t start = pos_;
  const DocStyle style = line_doc_style(start);
  pos_ = std::min(src_.find('\n', start), src_.size());
  if (style == DocStyle::None) return true;
  return doc_comment(start, style, src_.substr(start + 3, pos_ - start - 3));
}

bool Lexer::block_comment() {
  const std::size_t start = pos_;
  const std::size_t end = block_comment_end(start);
  if (end == std::string_view::npos) return fail(start, "unterminated block comment");
  pos_ = end;
  const DocStyle style = block_doc_style(start);
  if (style == DocStyle::None) return true;
  return doc_comment(start, style, src_.substr(start + 3, end - start - 5));
}

// A doc comment reaches a macro as the attribute `#[doc = "text"]`
// (`#![doc = "text"]` for an inner one), all punctuation alone.
bool Lexer::doc_comment(std::size_t at, DocStyle style, std::string_view content) {
  const std::size_t cr = content.find('\r');
  if (cr != std::string_view::npos) {
    return fail(at + 3 + cr, "bare CR not allowed in doc comment");
  }
  push_punct("#", Spacing::Alone);
  if (style == DocStyle::Inner) push_punct("!", Spacing::Alone);
  const std::uint32_t group = push(TokenKind::Group, std::string_view());
  out_[group].delimiter = Delimiter::Bracket;
  push_ident("doc", false);
  push_punct("=", Spacing::Alone);
  push(TokenKind::Literal, keep(arena_, doc_literal(content)));
  out_[group].end = static_cast<std::uint32_t>(out_.size());
  return true;
}

bool Lexer::ident() {
  const std::size_t end = ident_end(pos_);
  push_ident(src_.substr(pos_, end - pos_), false);
  pos_ = end;
  return true;
}

// `pos_` is at `r#` followed by an identifier start.
bool Lexer::raw_ident() {
  const std::size_t name = pos_ + 2;
  const std::size_t end = ident_end(name);
  const std::string_view text = src_.substr(name, end - name);
  if (!can_be_raw(text)) {
    return fail(pos_, "`" + std::string(text) + "` cannot be a raw identifier");
  }
  push_ident(text, true);
  pos_ = end;
  return true;
}

// `r`, `b` or `c` may start a literal (`r"…"`, `b'…'`, `br#"…"#`, `c"…"`,
// ...) or a raw identifier; otherwise it starts a plain identifier.
bool Lexer::prefixed(char prefix) {
  const std::size_t p = pos_;
  const char32_t n1 = peek(p + 1);
  const char32_t n2 = peek(p + 2);
  const bool raw_after = n1 == 'r' && (n2 == '"' || n2 == '#');
  if (prefix == 'r') {
    if (n1 == '#' && is_id_start(n2)) return raw_ident();
    if (n1 == '#' || n1 == '"') return raw_quoted(p, p, Quoted::Str);
  } else if (prefix == 'b') {
    if (n1 == '\'') return char_literal(p, p + 1, Quoted::Byte);
    if (n1 == '"') return quoted(p, p + 1, Quoted::ByteStr);
    if (raw_after) return raw_quoted(p, p + 1, Quoted::ByteStr);
  } else {
    if (n1 == '"') return quoted(p, p + 1, Quoted::CStr);
    if (raw_after) return raw_quoted(p, p + 1, Quoted::CStr);
  }
  return ident();
}

// A `'` starts a lifetime or a character literal. As in rustc, it is a
// lifetime when an identifier character (or a digit) follows that is not
// itself closed by a `'`.
bool Lexer::quote() {
  const std::size_t start = pos_;
  const char32_t c1 = peek(start + 1);
  if (c1 == kEof) return fail(start, "unterminated character literal");
  const char32_t c2 = peek(start + 1 + char_len(start + 1));
  if (c2 != '\'' && (is_id_start(c1) || is_digit(c1))) return lifetime(start);
  return char_literal(start, start, Quoted::Char);
}

// A lifetime reaches a macro as a joint `'` and an identifier.
bool Lexer::lifetime(std::size_t start) {
  std::size_t name = start + 1;
  const bool raw = peek(name) == 'r' && peek(name + 1) == '#' && is_id_start(peek(name + 2));
  if (raw) name += 2;
  const std::size_t end = ident_end(name);
  if (peek(end) == '\'') return fail(start, "character literal may only contain one codepoint");
  if (is_digit(peek(name))) return fail(start, "lifetimes cannot start with a number");
  const std::string_view text = src_.substr(name, end - name);
  if (raw && !can_be_raw(text)) {
    return fail(start, "`'" + std::string(text) + "` cannot be a raw lifetime");
  }
  push_punct(src_.substr(start, 1), Spacing::Joint);
  push_ident(text, raw);
  pos_ = end;
  return true;
}

namespace {

// rustc reads a file with CRLF line ends as if they were LF.
std::string_view normalized(std::string_view source, Arena& arena) {
  if (source.find("\r\n") == std::string_view::npos) return source;
  std::string text;
  text.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (!(source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n')) text += source[i];
  }
  return keep(arena, std::move(text));
}

}  // namespace
}  // namespace welm::lexer_detail

namespace welm {

ParseResult<TokenStream> lex(std::string_view source, Arena& arena) {
  // Only the command-line tool and the tests lex (the macros receive tokens
  // the compiler has lexed); running out of memory still comes back as an
  // error, as every other failure does.
  try {
    return lexer_detail::Lexer(lexer_detail::normalized(source, arena), arena).run();
  } catch (const std::bad_alloc&) {
    return ParseError{"out of memory while lexing", kNoToken, kNoToken};
  }
}

}  // namespace welm
