// The literals of the lexer behind lexer.h: where a character, string or
// number literal ends, and the checks of its contents that the compiler
// makes, so a literal accepted here is one the compiler would also lex.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/lexer_internal.h"

namespace welm::lexer_detail {
namespace {

bool is_hex_digit(char32_t c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint32_t hex_value(char32_t c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

bool is_byte_kind(Quoted q) { return q == Quoted::Byte || q == Quoted::ByteStr; }

}  // namespace

// `open` is at the opening `'` of a character or byte literal starting at
// `start`.
bool Lexer::char_literal(std::size_t start, std::size_t open, Quoted kind) {
  std::size_t p = open + 1;
  const char32_t c = peek(p);
  if (c == kEof || (c == '\n' && peek(p + 1) != '\'')) {
    return fail(start, "unterminated character literal");
  }
  if (c == '\'' && peek(p + 1) != '\'') return fail(start, "empty character literal");
  if (c == '\n' || c == '\r' || c == '\t' || c == '\'') {
    return fail(p, "character constant must be escaped");
  }
  if (c == '\\') {
    if (!escape(p, kind)) return false;
  } else {
    if (kind == Quoted::Byte && c >= 0x80) return fail(p, "non-ASCII character in byte literal");
    p += char_len(p);
  }
  if (peek(p) == '\'') return literal_from(start, p + 1);
  const std::size_t line_end = std::min(src_.find('\n', p), src_.size());
  const bool closed_later = src_.substr(p, line_end - p).find('\'') != std::string_view::npos;
  return fail(start, closed_later ? "character literal may only contain one codepoint"
                                  : "unterminated character literal");
}

namespace {

const char* unterminated_message(Quoted kind) {
  switch (kind) {
    case Quoted::ByteStr:
      return "unterminated byte string literal";
    case Quoted::CStr:
      return "unterminated C string literal";
    default:
      return "unterminated string literal";
  }
}

}  // namespace

// `open` is at the opening `"` of a string literal starting at `start`.
bool Lexer::quoted(std::size_t start, std::size_t open, Quoted kind) {
  std::size_t p = open + 1;
  while (p < src_.size()) {
    const char b = src_[p];
    if (b == '"') return literal_from(start, p + 1);
    if (b == '\\') {
      if (!escape(p, kind)) return false;
      continue;
    }
    if (!content_ok(p, kind, false)) return false;
    p += char_len(p);
  }
  return fail(start, unterminated_message(kind));
}

// `r` is at the `r` of a raw string literal starting at `start`.
bool Lexer::raw_quoted(std::size_t start, std::size_t r, Quoted kind) {
  std::size_t p = r + 1;
  while (p < src_.size() && src_[p] == '#') ++p;
  const std::size_t hashes = p - r - 1;
  if (hashes > 255) {
    return fail(start,
                "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols");
  }
  if (peek(p) != '"') {
    return fail(p, "found invalid character; only `#` is allowed in raw string delimitation");
  }
  for (++p; p < src_.size(); p += char_len(p)) {
    if (src_[p] != '"') {
      if (!content_ok(p, kind, true)) return false;
      continue;
    }
    std::size_t q = p + 1;
    while (q < src_.size() && q - p - 1 < hashes && src_[q] == '#') ++q;
    if (q - p - 1 == hashes) return literal_from(start, q);
  }
  return fail(start, "unterminated raw string literal");
}

// Characters the compiler rejects inside string literals even unescaped.
bool Lexer::content_ok(std::size_t p, Quoted kind, bool raw) {
  const auto b = static_cast<unsigned char>(src_[p]);
  if (b == '\r') {
    return fail(p, raw ? "bare CR not allowed in raw string"
                       : "bare CR not allowed in string, use \\r instead");
  }
  if (is_byte_kind(kind) && b >= 0x80) return fail(p, "non-ASCII character in byte string literal");
  if (kind == Quoted::CStr && b == 0) {
    return fail(p, "null characters in C string literals are not supported");
  }
  return true;
}

// `p` is at a backslash; on success it is moved past the escape.
bool Lexer::escape(std::size_t& p, Quoted kind) {
  const char32_t e = peek(p + 1);
  switch (e) {
    case 'n':
    case 'r':
    case 't':
    case '\\':
    case '\'':
    case '"':
      p += 2;
      return true;
    case '0':
      if (kind == Quoted::CStr) {
        return fail(p, "null characters in C string literals are not supported");
      }
      p += 2;
      return true;
    case 'x':
      return hex_escape(p, kind);
    case 'u':
      return unicode_escape(p, kind);
    case '\n':
      // A line continuation: the string goes on after the line break.
      if (kind == Quoted::Char || kind == Quoted::Byte) break;
      p += 2;
      return true;
    case kEof:
      return fail(p, "unterminated literal");
    default:
      break;
  }
  return fail(p, "unknown character escape");
}

bool Lexer::hex_escape(std::size_t& p, Quoted kind) {
  const char32_t hi = peek(p + 2);
  const char32_t lo = peek(p + 3);
  if (!is_hex_digit(hi) || !is_hex_digit(lo)) {
    return fail(p, "invalid hex escape, expected two hex digits");
  }
  const std::uint32_t value = hex_value(hi) * 16 + hex_value(lo);
  const bool bytes = is_byte_kind(kind) || kind == Quoted::CStr;
  if (!bytes && value > 0x7F) return fail(p, "out of range hex escape, must be at most \\x7f");
  if (kind == Quoted::CStr && value == 0) {
    return fail(p, "null characters in C string literals are not supported");
  }
  p += 4;
  return true;
}

// `\u{...}`: one to six hex digits, underscores allowed after the first.
bool Lexer::unicode_escape(std::size_t& p, Quoted kind) {
  if (is_byte_kind(kind)) return fail(p, "unicode escape in byte string");
  if (peek(p + 2) != '{') return fail(p, "incorrect unicode escape sequence, expected `{`");
  std::size_t q = p + 3;
  if (!is_hex_digit(peek(q))) {
    return fail(p, "invalid start of unicode escape, expected a hex digit");
  }
  std::uint32_t value = 0;
  int digits = 0;
  for (; peek(q) != '}'; ++q) {
    const char32_t c = peek(q);
    if (c == '_') continue;
    if (!is_hex_digit(c)) return fail(p, "unterminated unicode escape, expected `}`");
    if (++digits > 6) return fail(p, "overlong unicode escape, at most six hex digits");
    value = value * 16 + hex_value(c);
  }
  if (value > 0x10FFFF) return fail(p, "invalid unicode character escape, above U+10FFFF");
  if (value >= 0xD800 && value <= 0xDFFF) return fail(p, "unicode escape must not be a surrogate");
  if (kind == Quoted::CStr && value == 0) {
    return fail(p, "null characters in C string literals are not supported");
  }
  p = q + 1;
  return true;
}

namespace {

// Skips decimal digits and underscores; true when there was a digit.
bool eat_decimal(std::string_view s, std::size_t& p) {
  bool digits = false;
  for (; p < s.size() && (is_digit(static_cast<unsigned char>(s[p])) || s[p] == '_'); ++p) {
    digits = digits || s[p] != '_';
  }
  return digits;
}

bool eat_hex(std::string_view s, std::size_t& p) {
  bool digits = false;
  for (; p < s.size() && (is_hex_digit(static_cast<unsigned char>(s[p])) || s[p] == '_'); ++p) {
    digits = digits || s[p] != '_';
  }
  return digits;
}

}  // namespace

// An integer or float, following rustc on where the number ends: `1.` is a
// float unless another `.` or an identifier follows (`1..2`, `1.foo()`),
// and an `e` always starts an exponent.
bool Lexer::number() {
  const std::size_t start = pos_;
  std::size_t p = start;
  int base = 10;
  const char32_t radix = peek(p + 1);
  if (src_[p] == '0' && (radix == 'b' || radix == 'o' || radix == 'x')) {
    base = radix == 'b' ? 2 : radix == 'o' ? 8 : 16;
    p += 2;
    const std::size_t digits = p;
    if (!(base == 16 ? eat_hex(src_, p) : eat_decimal(src_, p))) {
      return fail(start, "no valid digits found for number");
    }
    for (std::size_t i = digits; i < p; ++i) {
      if (base < 10 && src_[i] != '_' && src_[i] - '0' >= base) {
        return fail(i, "invalid digit for a base " + std::to_string(base) + " literal");
      }
    }
  } else {
    eat_decimal(src_, p);
  }
  bool is_float = false;
  const char32_t next = peek(p);
  if (next == '.' && peek(p + 1) != '.' && !is_id_start(peek(p + 1))) {
    is_float = true;
    ++p;
    if (is_digit(peek(p))) {
      eat_decimal(src_, p);
      if (peek(p) == 'e' || peek(p) == 'E') {
        ++p;
        if (peek(p) == '+' || peek(p) == '-') ++p;
        if (!eat_decimal(src_, p)) return fail(start, "expected at least one digit in exponent");
      }
    }
  } else if (next == 'e' || next == 'E') {
    is_float = true;
    ++p;
    if (peek(p) == '+' || peek(p) == '-') ++p;
    if (!eat_decimal(src_, p)) return fail(start, "expected at least one digit in exponent");
  }
  if (is_float && base != 10) {
    const char* name = base == 16 ? "hexadecimal" : base == 8 ? "octal" : "binary";
    return fail(start, std::string(name) + " float literal is not supported");
  }
  return literal_from(start, p);
}

// Emits the literal [start, end) plus any suffix written right after it.
bool Lexer::literal_from(std::size_t start, std::size_t end) {
  if (is_id_start(peek(end))) end = ident_end(end);
  push(TokenKind::Literal, src_.substr(start, end - start));
  pos_ = end;
  return true;
}

}  // namespace welm::lexer_detail
