// Private to the lexer: the lexer state and the helpers shared by its two
// source files (lexer.cpp: token boundaries, trivia, groups, identifiers,
// punctuation and doc comments; literal_lexer.cpp: character, string and
// number literals, their ends and the checks of their contents).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/lexer.h"
#include "text/parse_ident.h"

namespace welm::lexer_detail {

// Stands for "past the end of the input"; no character class contains it.
inline constexpr char32_t kEof = 0xFFFFFFFF;

inline bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

inline bool is_id_start(char32_t c) { return c == '_' || is_xid_start(c); }

enum class DocStyle : std::uint8_t { None, Outer, Inner };

// What a quoted literal may contain differs by kind.
enum class Quoted : std::uint8_t { Char, Byte, Str, ByteStr, CStr };

struct OpenGroup {
  std::uint32_t token;
  std::size_t pos;
  char close;
};

class Lexer {
 public:
  Lexer(std::string_view src, Arena& arena) : src_(src), arena_(arena), out_(arena) {}

  ParseResult<TokenStream> run();

 private:
  // Reading.
  char32_t peek(std::size_t p) const;
  std::size_t char_len(std::size_t p) const;
  std::size_t ident_end(std::size_t p) const;
  DocStyle line_doc_style(std::size_t p) const;
  DocStyle block_doc_style(std::size_t p) const;
  std::size_t block_comment_end(std::size_t p) const;
  std::size_t skip_trivia(std::size_t p) const;
  bool fail(std::size_t p, std::string what);
  std::string located_message() const;

  // Emitting.
  std::uint32_t push(TokenKind kind, std::string_view text);
  void push_punct(std::string_view text, Spacing spacing);
  void push_ident(std::string_view name, bool raw);

  // Lexing, one token or piece of trivia per call.
  void skip_bom_and_shebang();
  bool step();
  bool step_non_ascii();
  bool unexpected_char();
  bool punct();
  bool open_group(Delimiter d, char close);
  bool close_group();
  bool line_comment();
  bool block_comment();
  bool doc_comment(std::size_t at, DocStyle style, std::string_view content);
  bool ident();
  bool raw_ident();
  bool prefixed(char prefix);
  bool quote();
  bool lifetime(std::size_t start);
  // literal_lexer.cpp: literals, where they end and what they may contain.
  bool char_literal(std::size_t start, std::size_t open, Quoted kind);
  bool quoted(std::size_t start, std::size_t open, Quoted kind);
  bool raw_quoted(std::size_t start, std::size_t r, Quoted kind);
  bool content_ok(std::size_t p, Quoted kind, bool raw);
  bool escape(std::size_t& p, Quoted kind);
  bool hex_escape(std::size_t& p, Quoted kind);
  bool unicode_escape(std::size_t& p, Quoted kind);
  bool number();
  bool literal_from(std::size_t start, std::size_t end);

  std::string_view src_;
  Arena& arena_;
  std::size_t pos_ = 0;
  TokenStream out_;
  std::vector<OpenGroup> open_;
  std::size_t error_pos_ = 0;
  std::string error_;
};

}  // namespace welm::lexer_detail
