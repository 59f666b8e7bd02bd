// Writing a text as a Rust string literal: see string_literal.h.
#include "output/string_literal.h"

#include "support/text_builder.h"

namespace welm {

// Copies the text byte by byte between two quotes and escapes on the way; bytes from 0x80 up pass
// through unchanged, so multi-byte UTF-8 characters stay whole.
Text quote_string(Text text, Arena& arena) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Exact when nothing needs escaping; an escape takes more than the one byte counted here.
  TextBuilder out(arena, text.size() + 2);
  out += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u{";
          if (byte >= 0x10) out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out.text();
}

}  // namespace welm
