// Tests for identifier classes, keywords and parse_ident.
#include "text/parse_ident.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tests/case_tables.h"

namespace welm {
namespace {

// Checks the identifier rules from the bottom up: the two character classes, the keyword lookup,
// then parse_ident, which has to agree with both. Each test walks a table or word list and
// attaches the input to its main checks, so a failure names the row that broke. The tests share no
// state and can run in any order. A new rule usually needs just a new row, not new checking code.
TEST(Ident, XidClasses) {
  struct Case {
    // Wide enough to hold values that are not characters. 0x110000 is one past the last code point
    // and must be in neither class; the lexer relies on such answers when it passes its end marker
    // 0xFFFFFFFF to is_xid_start.
    char32_t c;
    // False for `_` although identifiers may begin with it: the class itself leaves it out, and
    // callers such as the lexer's is_id_start add it.
    bool start;
    bool cont;
  };
  // ASCII, then table edges and characters that are only in one class.
  const std::vector<Case> cases = {
      {.c = 'a', .start = true, .cont = true},
      {.c = 'Z', .start = true, .cont = true},
      {.c = '_', .start = false, .cont = true},
      {.c = '0', .start = false, .cont = true},
      {.c = '$', .start = false, .cont = false},
      {.c = '-', .start = false, .cont = false},
      {.c = 0x7F, .start = false, .cont = false},
      {.c = 0xAA, .start = true, .cont = true},
      {.c = 0xAB, .start = false, .cont = false},
      {.c = 0xB7, .start = false, .cont = true},
      {.c = U'ñ', .start = true, .cont = true},
      {.c = U'日', .start = true, .cont = true},
      {.c = 0x0301, .start = false, .cont = true},
      {.c = 0x0660, .start = false, .cont = true},
      {.c = 0x2E2F, .start = false, .cont = false},
      {.c = 0x1F600, .start = false, .cont = false},
      {.c = 0x20000, .start = true, .cont = true},
      // The tables are Unicode 17.0, as rustc 1.95 lexes identifiers:
      // characters from 15.1 (U+200C/U+200D join controls, continue only),
      // 16.0 (U+1C89) and 17.0 (U+A7CE, CJK extension J up to U+33479).
      {.c = 0x200C, .start = false, .cont = true},
      {.c = 0x200D, .start = false, .cont = true},
      {.c = 0x200E, .start = false, .cont = false},
      {.c = 0x1C89, .start = true, .cont = true},
      {.c = 0x1C8B, .start = false, .cont = false},
      {.c = 0xA7CE, .start = true, .cont = true},
      {.c = 0x323AF, .start = true, .cont = true},
      {.c = 0x323B0, .start = true, .cont = true},
      {.c = 0x33479, .start = true, .cont = true},
      {.c = 0x3347A, .start = false, .cont = false},
      {.c = 0xE0100, .start = false, .cont = true},
      {.c = 0xE01EF, .start = false, .cont = true},
      {.c = 0xE01F0, .start = false, .cont = false},
      {.c = 0x10FFFF, .start = false, .cont = false},
      {.c = 0x110000, .start = false, .cont = false},
  };
  for (const Case& c : cases) {
    // The cast makes the stream print a number, in hex, so a failure on the emoji row reads
    // U+1f600.
    EXPECT_EQ(is_xid_start(c.c), c.start) << std::hex << "U+" << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(is_xid_continue(c.c), c.cont) << std::hex << "U+" << static_cast<std::uint32_t>(c.c);
  }
}

TEST(Ident, Keywords) {
  // Case matters, so `self` and `Self` are separate entries.
  for (const char* word :
       {"as",    "break",  "const",    "continue", "crate",  "else", "enum",  "extern", "false",
        "fn",    "for",    "if",       "impl",     "in",     "let",  "loop",  "match",  "mod",
        "move",  "mut",    "pub",      "ref",      "return", "self", "Self",  "static", "struct",
        "super", "trait",  "true",     "type",     "unsafe", "use",  "where", "while",  "async",
        "await", "dyn",    "abstract", "become",   "box",    "do",   "final", "macro",  "override",
        "priv",  "typeof", "unsized",  "virtual",  "yield",  "try",  "gen"}) {
    EXPECT_TRUE(is_keyword(word)) << word;
  }
  // Weak keywords are identifiers; matching is exact.
  for (const char* word : {"union", "macro_rules", "safe", "raw", "auto", "default", "_", "", "Fn",
                           "SELF", "selfish", "f", "yields", "r#fn"}) {
    // `_` and the empty string are not keywords, so parse_ident has to reject them by itself.
    // `selfish` and `f` guard against prefix matches in either direction, and `r#fn` shows that
    // the prefix is not stripped before the lookup.
    EXPECT_FALSE(is_keyword(word)) << word;
  }
}

TEST(Ident, ParseIdent) {
  // A row expects either a name or an error, and an empty `error` is what marks success.
  struct Case {
    std::string_view text;
    std::string_view name = {};  // empty when an error is expected
    // Whether `r#` was written. The prefix is not part of the name: `r#fn` gives the name `fn`
    // with this set.
    bool raw = false;
    std::string_view error = {};
  };
  // The row with an embedded NUL passes its length, 2, because a view built from the plain literal
  // would stop at the NUL and become the valid identifier `a`.
  const std::vector<Case> cases = {
      {.text = "foo", .name = "foo"},
      {.text = "_foo", .name = "_foo"},
      {.text = "__", .name = "__"},
      {.text = "union", .name = "union"},
      {.text = "ñame", .name = "ñame"},
      {.text = "日本", .name = "日本"},
      {.text = "x\u0301", .name = "x\u0301"},
      {.text = "r#fn", .name = "fn", .raw = true},
      {.text = "r#foo", .name = "foo", .raw = true},
      {.text = "r#ñ", .name = "ñ", .raw = true},
      {.text = "r", .name = "r"},
      {.text = "r_", .name = "r_"},
      {.text = "", .error = "expected identifier"},
      {.text = "_", .error = "expected identifier, found `_`"},
      {.text = "fn", .error = "expected identifier, found keyword `fn`"},
      {.text = "Self", .error = "expected identifier, found keyword `Self`"},
      {.text = "gen", .error = "expected identifier, found keyword `gen`"},
      {.text = "r#crate", .error = "`crate` cannot be a raw identifier"},
      {.text = "r#self", .error = "`self` cannot be a raw identifier"},
      {.text = "r#super", .error = "`super` cannot be a raw identifier"},
      {.text = "r#Self", .error = "`Self` cannot be a raw identifier"},
      {.text = "r#_", .error = "`_` cannot be a raw identifier"},
      {.text = "r#", .error = "expected identifier, found `r#`"},
      {.text = "r#r#a", .error = "expected identifier, found `r#r#a`"},
      {.text = "1a", .error = "expected identifier, found `1a`"},
      {.text = "\u0301x", .error = "expected identifier, found `\u0301x`"},
      {.text = "a b", .error = "expected identifier, found `a b`"},
      {.text = " a", .error = "expected identifier, found ` a`"},
      {.text = "a-b", .error = "expected identifier, found `a-b`"},
      {.text = "a😀", .error = "expected identifier, found `a😀`"},
      {.text = "'a", .error = "expected identifier, found `'a`"},
      // Texts with control characters are not quoted in the message.
      {.text = std::string_view("a\0", 2), .error = "expected identifier"},
      {.text = "a\nb", .error = "expected identifier"},
      {.text = "a\xFF", .error = "expected identifier"},
      {.text = "\xC3", .error = "expected identifier"},
  };
  for (const Case& c : cases) {
    // Declared before the result, so it is destroyed after it and anything the result refers to in
    // the arena stays valid during the checks.
    Arena arena;
    const ParseResult<ParsedIdent> result = parse_ident(c.text, arena);
    if (c.error.empty()) {
      // ASSERT rather than EXPECT, since value() is read next; a failure here ends the whole test
      // and skips the remaining rows.
      ASSERT_TRUE(result.ok()) << c.text;
      // In `r#fn` the name starts two bytes into the text, so the address check below compares the
      // ends, which coincide for raw and plain names alike.
      EXPECT_EQ(result.value().name, c.name) << c.text;
      EXPECT_EQ(result.value().is_raw, c.raw) << c.text;
      // The name is a view into the text, not a copy.
      EXPECT_EQ(result.value().name.data() + result.value().name.size(),
                c.text.data() + c.text.size());
    } else {
      ASSERT_TRUE(!result.ok()) << c.text;
      const ParseError& e = result.error();
      // Compares the whole message, so any change of wording has to be made in the table too.
      EXPECT_EQ(e.message, std::string(c.error)) << c.text;
      // The input is bare text, not a token stream, so an error has no token to point at.
      EXPECT_EQ(e.first, kNoToken);
      EXPECT_EQ(e.last, kNoToken);
    }
  }
}

}  // namespace
}  // namespace welm
