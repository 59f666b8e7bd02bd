// The records the Rust glue sends across the C boundary for a token
// stream: for the tests and fuzz targets that drive the boundary from C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boundary/c_api.h"
#include "tokens/token.h"

namespace welm {

// The records for `stream`, their texts appended to `text`.
inline std::vector<welm_token> to_records(TokenView stream, std::string& text) {
  std::vector<welm_token> records(stream.size());
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const Token& t = stream[i];
    welm_token& r = records[i];
    r.kind = static_cast<std::uint8_t>(t.kind);
    r.delimiter = static_cast<std::uint8_t>(t.delimiter);
    r.spacing = static_cast<std::uint8_t>(t.spacing);
    r.flags = t.is_raw ? WELM_FLAG_RAW : 0;
    r.end = t.kind == TokenKind::Group ? t.end : 0;
    r.text_offset = static_cast<std::uint32_t>(text.size());
    r.text_len = static_cast<std::uint32_t>(t.text.size());
    text += t.text;
  }
  return records;
}

// Runs macro `macro` through the C API on records that are all item, with
// no attribute arguments.
inline void expand_item_records(std::uint32_t macro, std::uint32_t options,
                                const welm_token* tokens, std::size_t token_count, const char* text,
                                std::size_t text_len, welm_output* out) {
  welm_expand_with_arguments(macro, options, tokens, token_count, token_count, text, text_len, out);
}

}  // namespace welm
