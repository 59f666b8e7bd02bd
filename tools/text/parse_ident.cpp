// Rust identifiers: the Unicode XID classes (from generated range tables)
// and checking that a text is exactly one identifier, as
// the expansions need when they are handed a name as a string.
#include "text/parse_ident.h"

#include <cstdint>
#include <string>

#include "text/unicode_ranges.h"
#include "text/utf8.h"

namespace welm {
namespace {

#define WELM_XID_TABLES
#include "text/unicode_xid_tables.inc"
#undef WELM_XID_TABLES

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Valid UTF-8 without control characters: safe to quote in a message.
bool is_quotable(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decode_utf8(s, i);
    if (d.len == 0 || d.c < 0x20 || (d.c >= 0x7F && d.c < 0xA0)) return false;
    i += d.len;
  }
  return true;
}

// Whether `text` is one identifier-shaped word: (XID_Start | `_`)
// XID_Continue*, with nothing else.
bool is_ident_shape(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(text, i);
    if (d.len == 0) return false;
    const bool ok = i == 0 ? (d.c == '_' || is_xid_start(d.c)) : is_xid_continue(d.c);
    if (!ok) return false;
    i += d.len;
  }
  return !text.empty();
}

ParseError ident_error(const std::string& message, Arena& arena) {
  return ParseError{keep(arena, message), kNoToken, kNoToken};
}

ParseError not_an_ident(std::string_view text, Arena& arena) {
  // Quote the text only when it reads cleanly: messages travel to the Rust
  // side as strings and end up in compiler diagnostics.
  if (text.empty() || !is_quotable(text)) return ident_error("expected identifier", arena);
  return ident_error("expected identifier, found `" + std::string(text) + "`", arena);
}

}  // namespace

bool can_be_raw(std::string_view name) { return !(is_path_keyword(name) || name == "_"); }

bool is_xid_start(char32_t c) {
  if (c < 0x80) return is_ascii_alpha(c);
  return in_ranges(kXidStartRanges, c);
}

bool is_xid_continue(char32_t c) {
  if (c < 0x80) return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '_';
  return in_ranges(kXidContinueRanges, c);
}

ParseResult<ParsedIdent> parse_ident(std::string_view text, Arena& arena) {
  const bool raw = text.size() > 2 && text.substr(0, 2) == "r#";
  const std::string_view name = raw ? text.substr(2) : text;
  if (!is_ident_shape(name)) return not_an_ident(text, arena);
  if (raw && !can_be_raw(name)) {
    return ident_error("`" + std::string(name) + "` cannot be a raw identifier", arena);
  }
  if (!raw && name == "_") return ident_error("expected identifier, found `_`", arena);
  if (!raw && is_keyword(name)) {
    return ident_error("expected identifier, found keyword `" + std::string(name) + "`", arena);
  }
  return ParsedIdent{name, raw};
}

}  // namespace welm
