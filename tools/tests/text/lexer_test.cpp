// Tests for the lexer: token boundaries, spacing, literal kinds, doc comments
// and errors, checked against what rustc hands a procedural macro.
#include "text/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/case_tables.h"

namespace welm {
namespace {

// Renders a stream as `ident(fn) punct(:,joint) lit("x") ( ... )`, groups
// shown by their delimiters. It also checks the stream invariants every
// lexed token must meet (origin Input, source its own index, group ends
// nested), rendering a violation as `BAD(...)` so that any case fails.
std::string dump(const TokenStream& s) {
  std::string out;
  // A stack of the groups still open, innermost at the back: the index just past the group's last
  // token, and the character that closes it. For `f(a)` the tokens are `f` at 0, the group at 1
  // with end 3 and `a` at 2, so `)` waits here until i reaches 3.
  std::vector<std::pair<std::uint32_t, char>> ends;
  // The range takes in s.size() itself, one turn past the last token, because a group that runs to
  // the end of the stream has that value as its end. Without the extra turn `(1.)` would be shown
  // with no `)`.
  for (std::uint32_t i = 0; i <= s.size(); ++i) {
    // A loop, since several groups can end at one index: in `((()))[]` the first three groups all
    // have end 3, and three `)` come out before the `[` at index 3. It runs before the token at i
    // is rendered, so closers stand ahead of whatever follows the group.
    while (!ends.empty() && ends.back().first == i) {
      out += ends.back().second;
      out += ' ';
      ends.pop_back();
    }
    // Leaves after the last closers are written and before s[i], which would read past the end on
    // the extra turn.
    if (i == s.size()) break;
    const Token& t = s[i];
    // A token's source must equal its position in the stream, and this goes for the tokens a doc
    // comment turns into as well: `/// foo` gives five of them from one comment, numbered like the
    // rest.
    if (t.origin != SpanOrigin::Input || t.source != i) out += "BAD(span) ";
    switch (t.kind) {
      case TokenKind::Ident:
        // The text of a raw identifier leaves out `r#`, which is put back from the flag, so that
        // `r#fn` and `fn` look different in a case.
        out += "ident(" + std::string(t.is_raw ? "r#" : "") + std::string(t.text) + ") ";
        break;
      case TokenKind::Punct:
        out += "punct(" + std::string(t.text) +
               (t.spacing == Spacing::Joint ? ",joint) " : ",alone) ");
        break;
      case TokenKind::Literal:
        out += "lit(" + std::string(t.text) + ") ";
        break;
      case TokenKind::Group: {
        // A group may not outlast the one around it; at top level the bound is the end of the
        // stream.
        const std::uint32_t limit = ends.empty() ? s.size() : ends.back().first;
        // An empty group at i has end i + 1, so the end is greater than i even with nothing
        // inside. An end at or below i would match no later turn of the loop, and its entry would
        // stay at the back of the stack and hold up the closers beneath it; the mark makes the
        // case fail with a visible cause.
        if (t.end <= i || t.end > limit) out += "BAD(end) ";
        static constexpr const char* kOpen[] = {"( ", "{ ", "[ ", "<none> "};
        static constexpr char kClose[] = {')', '}', ']', '>'};
        const auto d = static_cast<int>(t.delimiter);
        out += kOpen[d];
        ends.emplace_back(t.end, kClose[d]);
        break;
      }
    }
  }
  // Each piece above ends in a space, and the last one goes so that expected texts need none at
  // the end. An input of comments alone gives no pieces, and pop_back on an empty string is
  // undefined, hence the test.
  if (!out.empty()) out.pop_back();
  return out;
}

// The dump of `source`, or "error: <message>".
std::string lex_dump(std::string_view source) {
  // Must outlive the call to dump, as token texts may lie in it. The returned string is a copy, so
  // nothing refers to the arena once this function ends.
  Arena arena;
  ParseResult<TokenStream> result = lex(source, arena);
  if (const auto* e = error_of(result)) {
    // A lexing error has no token to point at, so both token fields must be kNoToken; the place is
    // given in the message instead, as line and column. Anything else replaces the message and
    // fails the case.
    if (e->first != kNoToken || e->last != kNoToken) return "BAD(error tokens)";
    return "error: " + e->message;
  }
  return dump(result.value());
}

// Views carry their own length, which lets an input hold a NUL byte: the `cr"..."` case in Errors
// passes 5 bytes (c, r, quote, NUL, quote), where a plain C string would stop after 3. They own
// nothing, so a case must be built from text that outlives it, such as a string literal.
struct Case {
  std::string_view input;
  std::string_view expected;
};

// Uses EXPECT, not ASSERT, so one failing row does not hide those after it; the input is printed
// because the failure's line number is the same for the whole table.
void check_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(lex_dump(c.input), c.expected) << "input: " << c.input;
  }
}

// Suffixes stay in the literal's text, so `7usize` is one token. In `1.0..=2` the first dot
// belongs to the number because a digit follows; the number already has its fraction at the next
// dot, which leaves `..=` as three puncts. The lexer does not look back either: in `x.0.1` the
// text after the first dot is read as the float `0.1`, and splitting it into two field accesses is
// left to the parser. In `0x1e3` the `e` is a hex digit and starts no exponent.
TEST(Lexer, Numbers) {
  check_all({
      {.input = "0 1_000 0x1F_u8 0o17 0b1010_1010 7usize 1i128",
       .expected = "lit(0) lit(1_000) lit(0x1F_u8) lit(0o17) lit(0b1010_1010) lit(7usize) "
                   "lit(1i128)"},
      {.input = "1.0 1e10 1.5e-3f64 1E+5 0.5 3f32 1_f32",
       .expected = "lit(1.0) lit(1e10) lit(1.5e-3f64) lit(1E+5) lit(0.5) lit(3f32) lit(1_f32)"},
      {.input = "0e0 0_0.1_0", .expected = "lit(0e0) lit(0_0.1_0)"},
      // `.` ends a float only when neither another `.` nor an identifier
      // follows; an exponent is part of the number (hex digits included).
      {.input = "1.", .expected = "lit(1.)"},
      {.input = "(1.)", .expected = "( lit(1.) )"},
      {.input = "2.f32", .expected = "lit(2) punct(.,alone) ident(f32)"},
      {.input = "1.foo()", .expected = "lit(1) punct(.,alone) ident(foo) ( )"},
      {.input = "1..2", .expected = "lit(1) punct(.,joint) punct(.,alone) lit(2)"},
      {.input = "1.0..=2",
       .expected = "lit(1.0) punct(.,joint) punct(.,joint) punct(=,alone) lit(2)"},
      {.input = "1._x", .expected = "lit(1) punct(.,alone) ident(_x)"},
      {.input = "x.0.1", .expected = "ident(x) punct(.,alone) lit(0.1)"},
      {.input = "0x1e3 0xABCDEFu64", .expected = "lit(0x1e3) lit(0xABCDEFu64)"},
      // A sign is never part of a literal.
      {.input = "-1 -1.5", .expected = "punct(-,alone) lit(1) punct(-,alone) lit(1.5)"},
      {.input = "x = -1", .expected = "ident(x) punct(=,alone) punct(-,alone) lit(1)"},
      // Any identifier can be a suffix; the parser judges it, not the lexer.
      {.input = "1foo 1.0bar", .expected = "lit(1foo) lit(1.0bar)"},
  });
}

// Literal texts keep prefix, quotes, hashes, escapes and suffix as written; `\n` stays a backslash
// and an `n`. A raw string ends at a quote followed by as many hashes as opened it, so in
// `r##"a"#b"##` the inner `"#` is content. The BOM input is split into two C++ literals because a
// `\x` escape takes all the hex digits that follow: joined, the `f` of `fn` would become part of
// `\xBF`.
TEST(Lexer, CharsAndStrings) {
  check_all({
      {.input = R"('a' '\n' '\'' '"' '\\' '\0' '\x7f' '\u{1F600}' 'é' '日')",
       .expected =
           R"(lit('a') lit('\n') lit('\'') lit('"') lit('\\') lit('\0') lit('\x7f') lit('\u{1F600}') lit('é') lit('日'))"},
      {.input = R"(b'a' b'\xFF' b'\'' 'a'x)",
       .expected = R"(lit(b'a') lit(b'\xFF') lit(b'\'') lit('a'x))"},
      {.input = R"("" "a\"b" "\u{10_FFFF}" "é")",
       .expected = R"(lit("") lit("a\"b") lit("\u{10_FFFF}") lit("é"))"},
      // Newlines, line continuations and comment markers are string content.
      {.input = "\"a\nb\" \"a\\\n   b\" \"// /*\"",
       .expected = "lit(\"a\nb\") lit(\"a\\\n   b\") lit(\"// /*\")"},
      {.input = R"(r"a\b" r#"a"b"# r##"a"#b"## r#""#)",
       .expected = R"(lit(r"a\b") lit(r#"a"b"#) lit(r##"a"#b"##) lit(r#""#))"},
      {.input = R"(b"a\x00\xFF" br"x" br#"a"b"# c"é\u{1F600}\xFF" cr"x" cr#"a"#)",
       .expected =
           R"(lit(b"a\x00\xFF") lit(br"x") lit(br#"a"b"#) lit(c"é\u{1F600}\xFF") lit(cr"x") lit(cr#"a"#))"},
      {.input = R"("s"suffix r"r"_x b"b"y c"c"z 'c'_)",
       .expected = R"(lit("s"suffix) lit(r"r"_x) lit(b"b"y) lit(c"c"z) lit('c'_))"},
      // The prefix letters alone, or before anything but a quote, start
      // identifiers.
      {.input = "r b c br cr bar rust r#x",
       .expected =
           "ident(r) ident(b) ident(c) ident(br) ident(cr) ident(bar) ident(rust) ident(r#x)"},
      // rustc reads CRLF as LF, literals included; a BOM is not text.
      {.input = "\"a\r\nb\"\r\nx", .expected = "lit(\"a\nb\") ident(x)"},
      {.input = "\xEF\xBB\xBF"
                "fn",
       .expected = "ident(fn)"},
  });
}

// A lifetime comes out as two tokens, a `'` that is joint although no operator character follows,
// and an identifier without the quote; a raw one keeps its flag on the identifier. Char literals
// are tried with their suffix: `'a'b'c` is the literal `'a'` with suffix `b`, then the lifetime
// `'c`. `_` is an identifier here, not punctuation, and a combining mark such as U+0301 continues
// an identifier and is kept unchanged.
TEST(Lexer, IdentifiersAndLifetimes) {
  check_all({
      {.input = "fn self Self _ _x a1 r#fn r#async",
       .expected = "ident(fn) ident(self) ident(Self) ident(_) ident(_x) ident(a1) ident(r#fn) "
                   "ident(r#async)"},
      {.input = "ñame 日本 x\u0301", .expected = "ident(ñame) ident(日本) ident(x\u0301)"},
      {.input = "'a 'static '_ 'r#a '日本",
       .expected = "punct(',joint) ident(a) punct(',joint) ident(static) punct(',joint) ident(_) "
                   "punct(',joint) ident(r#a) punct(',joint) ident(日本)"},
      {.input = "&'a T", .expected = "punct(&,alone) punct(',joint) ident(a) ident(T)"},
      {.input = "'outer: loop { break 'outer; }",
       .expected = "punct(',joint) ident(outer) punct(:,alone) ident(loop) { ident(break) "
                   "punct(',joint) ident(outer) punct(;,alone) }"},
      // A quote closed right after one character is a char literal.
      {.input = "'a' 'a", .expected = "lit('a') punct(',joint) ident(a)"},
      {.input = "'a'b'c", .expected = "lit('a'b) punct(',joint) ident(c)"},
  });
}

TEST(Lexer, PunctuationSpacing) {
  check_all({
      {.input = "a::b", .expected = "ident(a) punct(:,joint) punct(:,alone) ident(b)"},
      {.input = "-> => ..= <<=",
       .expected = "punct(-,joint) punct(>,alone) punct(=,joint) punct(>,alone) punct(.,joint) "
                   "punct(.,joint) punct(=,alone) punct(<,joint) punct(<,joint) punct(=,alone)"},
      {.input = "= < > ! ~ + - * / % ^ & | @ . , ; : # $ ?",
       .expected = "punct(=,alone) punct(<,alone) punct(>,alone) punct(!,alone) punct(~,alone) "
                   "punct(+,alone) punct(-,alone) punct(*,alone) punct(/,alone) punct(%,alone) "
                   "punct(^,alone) punct(&,alone) punct(|,alone) punct(@,alone) punct(.,alone) "
                   "punct(,,alone) punct(;,alone) punct(:,alone) punct(#,alone) punct($,alone) "
                   "punct(?,alone)"},
      // Joint only before another operator character: not before an
      // identifier, literal, delimiter, lifetime or comment.
      {.input = "#![x]", .expected = "punct(#,joint) punct(!,alone) [ ident(x) ]"},
      {.input = "+x +1 +() +'a +\"s\"",
       .expected = "punct(+,alone) ident(x) punct(+,alone) lit(1) punct(+,alone) ( ) "
                   "punct(+,alone) punct(',joint) ident(a) punct(+,alone) lit(\"s\")"},
      {.input = "+// c\n- +/* c */- +/-",
       .expected = "punct(+,alone) punct(-,alone) punct(+,alone) punct(-,alone) punct(+,joint) "
                   "punct(/,joint) punct(-,alone)"},
      {.input = "$x:expr", .expected = "punct($,alone) ident(x) punct(:,alone) ident(expr)"},
  });
}

TEST(Lexer, GroupsAndComments) {
  check_all({
      {.input = "f(a, [b], {c})",
       .expected = "ident(f) ( ident(a) punct(,,alone) [ ident(b) ] punct(,,alone) { ident(c) } )"},
      {.input = "((()))[]", .expected = "( ( ( ) ) ) [ ]"},
      {.input = "a // c\nb /* x /* nested */ y */ c", .expected = "ident(a) ident(b) ident(c)"},
      // Four slashes, `/**/` and `/***...` are plain comments.
      {.input = "//// x\n/**/ /***/ /*** x */ a", .expected = "ident(a)"},
      {.input = "// no newline at end", .expected = ""},
      // Pattern_White_Space beyond ASCII separates tokens.
      {.input = "a\u0085b\u200Ec\u2028d\u2029e\u200Ff\v\fg",
       .expected = "ident(a) ident(b) ident(c) ident(d) ident(e) ident(f) ident(g)"},
      // A shebang line is skipped; `#!` followed by `[` is an attribute even
      // across trivia.
      {.input = "#!/usr/bin/env run\nfn", .expected = "ident(fn)"},
      {.input = "#! // c\n [x]", .expected = "punct(#,joint) punct(!,alone) [ ident(x) ]"},
      {.input = "x #!/y",
       .expected = "ident(x) punct(#,joint) punct(!,joint) punct(/,alone) ident(y)"},
  });
}

TEST(Lexer, DocComments) {
  check_all({
      {.input = "/// foo\nfn",
       .expected = R"(punct(#,alone) [ ident(doc) punct(=,alone) lit(" foo") ] ident(fn))"},
      {.input = "//! inner",
       .expected = R"(punct(#,alone) punct(!,alone) [ ident(doc) punct(=,alone) lit(" inner") ])"},
      {.input = "/** block */",
       .expected = R"(punct(#,alone) [ ident(doc) punct(=,alone) lit(" block ") ])"},
      {.input = "/*! a\n  b /* c */ */",
       .expected =
           R"(punct(#,alone) punct(!,alone) [ ident(doc) punct(=,alone) lit(" a\n  b /* c */ ") ])"},
      {.input = "///", .expected = R"(punct(#,alone) [ ident(doc) punct(=,alone) lit("") ])"},
      // The text is escaped per character as char::escape_debug does, which
      // also escapes `'`, grapheme extenders and unprintable characters.
      {.input = "/// \"q\" \\ it's\ttab",
       .expected = R"(punct(#,alone) [ ident(doc) punct(=,alone) lit(" \"q\" \\ it\'s\ttab") ])"},
      {.input = "/// ñ日😀 e\u0301 nb\u00A0sp zw\u200Bsp \x7F",
       .expected =
           R"(punct(#,alone) [ ident(doc) punct(=,alone) lit(" ñ日😀 e\u{301} nb\u{a0}sp zw\u{200b}sp \u{7f}") ])"},
      {.input = "/** \x01\r\n */",
       .expected = R"(punct(#,alone) [ ident(doc) punct(=,alone) lit(" \u{1}\n ") ])"},
  });
}

// The column depends on the kind of error: an unterminated literal or comment is reported where it
// opens, a bad escape at its backslash, a bad digit or character at itself (`0b102` at the 2,
// column 5). For `{ ( }` it is the closer's column, and the expected one matches the innermost
// open group. The last inputs are ill-formed UTF-8: a stray byte, an overlong form, an encoded
// surrogate and a sequence cut short, each reported at its first byte.
TEST(Lexer, Errors) {
  check_all({
      {.input = "\"abc", .expected = "error: line 1, column 1: unterminated string literal"},
      {.input = "b\"abc", .expected = "error: line 1, column 1: unterminated byte string literal"},
      {.input = "r#\"abc\"",
       .expected = "error: line 1, column 1: unterminated raw string literal"},
      {.input = "r##\"abc\"#",
       .expected = "error: line 1, column 1: unterminated raw string literal"},
      {.input = "r#!",
       .expected = "error: line 1, column 3: found invalid character; only `#` is allowed in raw "
                   "string delimitation"},
      {.input = "/* a /* b */", .expected = "error: line 1, column 1: unterminated block comment"},
      {.input = "(", .expected = "error: line 1, column 1: unclosed delimiter `(`"},
      {.input = "{ ( }",
       .expected = "error: line 1, column 5: mismatched closing delimiter `}`, expected `)`"},
      {.input = "a ]", .expected = "error: line 1, column 3: unexpected closing delimiter `]`"},
      {.input = "'", .expected = "error: line 1, column 1: unterminated character literal"},
      {.input = "x ' y", .expected = "error: line 1, column 3: unterminated character literal"},
      {.input = "''", .expected = "error: line 1, column 1: empty character literal"},
      {.input = "'''", .expected = "error: line 1, column 2: character constant must be escaped"},
      {.input = "'ab'",
       .expected = "error: line 1, column 1: character literal may only contain one codepoint"},
      {.input = "' a'",
       .expected = "error: line 1, column 1: character literal may only contain one codepoint"},
      {.input = "'1a", .expected = "error: line 1, column 1: lifetimes cannot start with a number"},
      {.input = "'\t'", .expected = "error: line 1, column 2: character constant must be escaped"},
      {.input = "r#crate",
       .expected = "error: line 1, column 1: `crate` cannot be a raw identifier"},
      {.input = "r#_", .expected = "error: line 1, column 1: `_` cannot be a raw identifier"},
      {.input = "'r#_", .expected = "error: line 1, column 1: `'_` cannot be a raw lifetime"},
      {.input = "0x", .expected = "error: line 1, column 1: no valid digits found for number"},
      {.input = "0b_", .expected = "error: line 1, column 1: no valid digits found for number"},
      {.input = "0b102", .expected = "error: line 1, column 5: invalid digit for a base 2 literal"},
      {.input = "0o8", .expected = "error: line 1, column 3: invalid digit for a base 8 literal"},
      {.input = "1e",
       .expected = "error: line 1, column 1: expected at least one digit in exponent"},
      {.input = "2em",
       .expected = "error: line 1, column 1: expected at least one digit in exponent"},
      {.input = "1.0e+",
       .expected = "error: line 1, column 1: expected at least one digit in exponent"},
      {.input = "0x1.5",
       .expected = "error: line 1, column 1: hexadecimal float literal is not supported"},
      {.input = "0b1e3",
       .expected = "error: line 1, column 1: binary float literal is not supported"},
      {.input = R"("\q")", .expected = "error: line 1, column 2: unknown character escape"},
      {.input = R"('\x80')",
       .expected = "error: line 1, column 2: out of range hex escape, must be at most \\x7f"},
      {.input = R"("\x4")",
       .expected = "error: line 1, column 2: invalid hex escape, expected two hex digits"},
      {.input = R"(b'\u{41}')",
       .expected = "error: line 1, column 3: unicode escape in byte string"},
      {.input = R"("\u{D800}")",
       .expected = "error: line 1, column 2: unicode escape must not be a surrogate"},
      {.input = R"("\u{110000}")",
       .expected = "error: line 1, column 2: invalid unicode character escape, above U+10FFFF"},
      {.input = R"("\u{1234567}")",
       .expected = "error: line 1, column 2: overlong unicode escape, at most six hex digits"},
      {.input = R"("\u{_1}")",
       .expected =
           "error: line 1, column 2: invalid start of unicode escape, expected a hex digit"},
      {.input = R"("\u{12")",
       .expected = "error: line 1, column 2: unterminated unicode escape, expected `}`"},
      {.input = R"("\u41")",
       .expected = "error: line 1, column 2: incorrect unicode escape sequence, expected `{`"},
      {.input = "'\\\n'", .expected = "error: line 1, column 2: unknown character escape"},
      {.input = "b\"é\"",
       .expected = "error: line 1, column 3: non-ASCII character in byte string literal"},
      {.input = "br\"é\"",
       .expected = "error: line 1, column 4: non-ASCII character in byte string literal"},
      {.input = "b'é'", .expected = "error: line 1, column 3: non-ASCII character in byte literal"},
      {.input = R"(c"\0")",
       .expected =
           "error: line 1, column 3: null characters in C string literals are not supported"},
      {.input = R"(c"\u{0}")",
       .expected =
           "error: line 1, column 3: null characters in C string literals are not supported"},
      {.input = std::string_view("cr\"\0\"", 5),
       .expected =
           "error: line 1, column 4: null characters in C string literals are not supported"},
      {.input = "\"a\rb\"",
       .expected = "error: line 1, column 3: bare CR not allowed in string, use \\r instead"},
      {.input = "/// a\rb",
       .expected = "error: line 1, column 6: bare CR not allowed in doc comment"},
      {.input = "a \\ b", .expected = "error: line 1, column 3: unexpected character `\\`"},
      {.input = "€", .expected = "error: line 1, column 1: unexpected character `€` (U+20AC)"},
      {.input = "a😀", .expected = "error: line 1, column 2: unexpected character `😀` (U+1F600)"},
      {.input = "\x01", .expected = "error: line 1, column 1: unexpected character (U+0001)"},
      {.input = "\u00A0", .expected = "error: line 1, column 1: unexpected character (U+00A0)"},
      {.input = "\u2060", .expected = "error: line 1, column 1: unexpected character (U+2060)"},
      // Columns count characters; the location is that of the first error.
      {.input = "fn a() {\n  x\n  \"oops",
       .expected = "error: line 3, column 3: unterminated string literal"},
      {.input = "ñ €", .expected = "error: line 1, column 3: unexpected character `€` (U+20AC)"},
      {.input = "ab\xFF", .expected = "error: line 1, column 3: invalid UTF-8"},
      {.input = "\xC0\x80", .expected = "error: line 1, column 1: invalid UTF-8"},
      {.input = "\"\xED\xA0\x80\"", .expected = "error: line 1, column 2: invalid UTF-8"},
      {.input = "\xF0\x9F\x98", .expected = "error: line 1, column 1: invalid UTF-8"},
  });
}

// Nesting depth costs heap, not stack.
TEST(Lexer, DeepNesting) {
  // Deep enough that a lexer calling itself once per group would be likely to exhaust a usual
  // thread stack.
  constexpr std::uint32_t kDepth = 100000;
  const std::string nested = std::string(kDepth, '(') + "x" + std::string(kDepth, ')');
  Arena arena;
  ParseResult<TokenStream> result = lex(nested, arena);
  ASSERT_TRUE(result.ok());
  const TokenStream& s = result.value();
  // Closing delimiters are not tokens, so the stream holds one token per group and the `x`. With a
  // depth of 2, `((x))` has 3 tokens and both groups end at 3, just as all the ends below equal
  // kDepth + 1.
  ASSERT_EQ(s.size(), kDepth + 1);
  // ASSERT inside the loop stops at the first wrong group instead of printing up to 100000
  // failures.
  for (std::uint32_t i = 0; i < kDepth; ++i) {
    ASSERT_EQ(s[i].kind, TokenKind::Group);
    ASSERT_EQ(s[i].end, kDepth + 1) << "group " << i;
  }
  EXPECT_EQ(s[kDepth].text, "x");

  // With nothing closed, the error names the innermost open delimiter, the last character, and not
  // the first one in column 1.
  EXPECT_EQ(lex_dump(std::string(kDepth, '(')),
            "error: line 1, column 100000: unclosed delimiter `(`");
}

// Large inputs: a 10 MB stream of mixed tokens and a long raw string full of
// near-miss terminators come out whole.
TEST(Lexer, LargeInputs) {
  // The newline at the end is needed: without it the `// c` comment would swallow all the copies
  // that follow.
  const std::string unit = "fn f<'a>(x: &'a [u8]) -> u32 { x.len() as u32 + 0x1F } // c\n";
  // Grows by whole units, so its size is an exact multiple of the unit's and the division below
  // gives the number of copies. A unit has 60 characters, which makes 166667 copies and 10000020
  // bytes.
  std::string big;
  while (big.size() < 10'000'000) big += unit;
  Arena arena;
  ParseResult<TokenStream> result = lex(big, arena);
  ASSERT_TRUE(result.ok());
  // Lexing one unit on its own gives the count to multiply, so the unit can be edited without a
  // number to update. As it stands it has 26 tokens, closers and the comment not counted, so the
  // big input must give 26 * 166667 = 4333342.
  const std::size_t per_unit = lex(unit, arena).value().size();
  EXPECT_EQ(result.value().size(), per_unit * (big.size() / unit.size()));

  // Three hashes open the string, while the repeated part has a quote with two, one short of
  // ending it. The scan has to go on after each of the million near misses and stop at the final
  // quote with three.
  std::string raw = "r###\"";
  for (int i = 0; i < 1'000'000; ++i) raw += "\"##x";
  raw += "\"###";
  EXPECT_EQ(lex_dump(raw), "lit(" + raw + ")");
}

// Literal and identifier texts outlive the lexer's input when they come from
// the arena (doc comments, CRLF input).
TEST(Lexer, ArenaTextsStayValid) {
  // Arena and stream are declared outside the block so that they outlive the source string, which
  // is destroyed at its end.
  Arena arena;
  TokenStream s;
  {
    // Holds both kinds of text at once: a doc comment, whose text is built by escaping, and a
    // string literal containing a CRLF, whose text differs from the input by the dropped CR.
    std::string source = "/// doc\r\n\"a\r\nb\"";
    // The result is a temporary that dies with this statement, so the stream is moved out of it;
    // the texts it refers to stay behind in the arena.
    s = welm::move(lex(source, arena).value());
    // Overwritten before it is freed, because freed memory may still hold the old bytes and a text
    // left pointing there could then compare equal by luck.
    source.assign(source.size(), '?');
  }
  // The expected text is in three parts because the literal contains a real newline, which `\n`
  // inside a raw C++ string would not give.
  EXPECT_EQ(dump(s), R"(punct(#,alone) [ ident(doc) punct(=,alone) lit(" doc") ] lit("a)"
                     "\n"
                     R"(b"))");
}

}  // namespace
}  // namespace welm
