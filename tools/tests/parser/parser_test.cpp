// Tests for the item parser: the kind of every item form, the fields of
// function and static items, error messages and positions, invisible groups
// from macro_rules! fragments, attribute paths, robustness against deep or
// malformed input, and a corpus of real-world-style items
// (testdata/corpus.rs).
#include "parser/parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "tests/case_tables.h"
#include "text/lexer.h"
#include "text/test_lexed.h"

#ifndef WELM_SOURCE_DIR
// Without a root from the build, the corpus is looked for below the working directory.
#define WELM_SOURCE_DIR "."
#endif

namespace welm {
namespace {

using testing::Lexed;
using testing::lexed;

// Streams built by hand, and the arena that keeps what the parser keeps of
// an item (its attribute lists), for the whole run.
using Tokens = std::vector<Token>;

// Made at the first parse and kept until the program ends, so an item's attribute list stays valid
// after the result it came from is gone. Nothing in this file empties it, so it grows with the
// run.
Arena& parser_arena() {
  static Arena arena;
  return arena;
}

ParseResult<Item> parse_item(TokenView input) { return welm::parse_item(input, parser_arena()); }

ParseResult<FunctionItem> parse_function_item(TokenView input) {
  return welm::parse_function_item(input, parser_arena());
}

// The index of the nth token spelled `text`; `(`, `[`, `{` and `«` name
// groups by their delimiter.
std::uint32_t find(TokenView s, std::string_view text, int nth = 0) {
  // nth counts from 0 over the matches alone: in `struct A; struct B;` the text `struct` with nth
  // 1 gives index 3. Words inside groups are found too, as a group's contents follow the group
  // token in the same flat stream.
  for (std::uint32_t i = 0; i < s.size(); ++i) {
    bool match = s[i].text == text && s[i].kind != TokenKind::Group;
    if (s[i].kind == TokenKind::Group) {
      // Indexed by the value of Delimiter, so the spellings have to stay in the enum's order; the
      // tables in render rely on it as well.
      static constexpr std::string_view kOpen[] = {"(", "{", "[", "«"};
      match = kOpen[static_cast<int>(s[i].delimiter)] == text;
    }
    if (match && nth-- == 0) return i;
  }
  return kNoToken;
}

// The tokens of `range` spelled out, separated by spaces.
std::string render(TokenView s, TokenRange range) {
  static constexpr const char* kOpen[] = {"(", "{", "[", "«"};
  static constexpr const char* kClose[] = {")", "}", "]", "»"};
  std::string out;
  std::vector<std::pair<std::uint32_t, int>> ends;
  bool glue = false;
  auto word = [&](std::string_view w) {
    if (!out.empty() && !glue) out += ' ';
    out += w;
    glue = false;
  };
  // The end itself is visited too, so that groups closing right there get their closing mark
  // before the break: `#[a]` at 0 to 3 has its group end at 3 and gives `# [ a ]`.
  for (std::uint32_t i = range.begin; i <= range.end && i <= s.size(); ++i) {
    // Several groups can end at one index: in `««pub(crate)»»` all three end at 5, and popping
    // from the back closes the inner ones first.
    while (!ends.empty() && ends.back().first == i) {
      word(kClose[ends.back().second]);
      ends.pop_back();
    }
    // A range that stops inside a group leaves it unclosed in the text. The failure messages below
    // pass a range of one token, so a group with contents shows as its opening mark alone.
    if (i == range.end || i == s.size()) break;
    if (s[i].kind == TokenKind::Group) {
      const int d = static_cast<int>(s[i].delimiter);
      word(kOpen[d]);
      ends.emplace_back(s[i].end, d);
    } else {
      word(s[i].text);
      // Joint punctuation is printed as one operator: `::`, `->`.
      glue = s[i].kind == TokenKind::Punct && s[i].spacing == Spacing::Joint;
    }
  }
  return out;
}

// The attribute keeps token indices, not text. A leading `::` is no segment, so
// `#[::std::prelude::v1::test]` gives `std::prelude::v1::test`.
std::string path_of(TokenView s, const Attribute& a) {
  std::string out;
  for (std::uint32_t i : a.path) out += (out.empty() ? "" : "::") + std::string(s[i].text);
  return out;
}

// Indexed by the value of ItemKind, so a kind added to the enum needs its name at the same place
// here. The corpus headers use these spellings.
const char* kind_name(ItemKind k) {
  static constexpr const char* kNames[] = {"Function",
                                           "Static",
                                           "Const",
                                           "Struct",
                                           "Enum",
                                           "Union",
                                           "TypeAlias",
                                           "Trait",
                                           "TraitAlias",
                                           "Impl",
                                           "Module",
                                           "Use",
                                           "ExternCrate",
                                           "ExternBlock",
                                           "MacroInvocation",
                                           "MacroRules",
                                           "MacroDefinition",
                                           "Unclassified"};
  return kNames[static_cast<int>(k)];
}

// Every error points at a token of the input, or at the call site for an
// empty one.
void expect_error_in_bounds(TokenView s, const ParseError& e) {
  // Empty input has no token to point at, so kNoToken is right there and wrong anywhere else. last
  // names a token and not the one after it, so it too has to be below the size.
  if (s.empty()) {
    EXPECT_EQ(e.first, kNoToken);
  } else {
    EXPECT_LT(e.first, s.size()) << e.message;
    EXPECT_LT(e.last, s.size()) << e.message;
  }
}

// --- item kinds ---------------------------------------------------------------

struct KindCase {
  // « and » mark invisible groups, the form in which a macro_rules! fragment arrives; they become
  // groups whose delimiter is None.
  const char* input;
  ItemKind kind;
};

// Kind alone is compared. A function without a body and a static without a type or value must come
// back as Unclassified, not as errors: the text is well formed, though no such item can stand on
// its own.
TEST(ParseItem, RecognisesEveryItemKind) {
  const KindCase cases[] = {
      {.input = "fn f() {}", .kind = ItemKind::Function},
      {.input = "pub(crate) const async unsafe extern \"C\" fn f() {}", .kind = ItemKind::Function},
      {.input = "crate fn obsolete_vis() {}", .kind = ItemKind::Function},
      {.input = "pub safe fn f() {}", .kind = ItemKind::Function},
      {.input = "async gen fn f() {}", .kind = ItemKind::Function},
      {.input = "fn gen() {}", .kind = ItemKind::Function},
      {.input = "fn f<T>(t: T) -> T where T: Copy { t }", .kind = ItemKind::Function},
      // A signature alone stands only in traits and extern blocks.
      {.input = "fn f();", .kind = ItemKind::Unclassified},
      {.input = "static X: u8 = 1;", .kind = ItemKind::Static},
      {.input = "pub static mut X: [u8; 3] = [1, 2, 3];", .kind = ItemKind::Static},
      {.input = "static X = 1;", .kind = ItemKind::Unclassified},
      {.input = "static X: u32;", .kind = ItemKind::Unclassified},
      {.input = "static X;", .kind = ItemKind::Unclassified},
      {.input = "const X: u8 = 1;", .kind = ItemKind::Const},
      {.input = "const _: () = ();", .kind = ItemKind::Const},
      {.input = "const X<T>: usize = 0 where T: Sized;", .kind = ItemKind::Const},
      {.input = "const X: u8;", .kind = ItemKind::Const},
      {.input = "struct S;", .kind = ItemKind::Struct},
      {.input = "struct S<T = u8, const N: usize = 3>(T) where T: Copy;", .kind = ItemKind::Struct},
      {.input = "struct S<const N: usize = {3}> { #[a] pub x: u8, }", .kind = ItemKind::Struct},
      {.input = "pub struct S(pub (u8, u8), pub(crate) u8);", .kind = ItemKind::Struct},
      {.input = "enum E { A, B(u8), C { x: u8 } = 3, }", .kind = ItemKind::Enum},
      {.input = "union U { a: u8, b: u16 }", .kind = ItemKind::Union},
      {.input = "union! { x }", .kind = ItemKind::MacroInvocation},
      {.input = "type A<T> where T: X = B<T>;", .kind = ItemKind::TypeAlias},
      {.input = "type A: Bound + 'static;", .kind = ItemKind::TypeAlias},
      {.input = "trait T: A + B where Self: Sized { fn f(); const C: u8; type X: Y; }",
       .kind = ItemKind::Trait},
      {.input = "unsafe auto trait T {}", .kind = ItemKind::Trait},
      {.input = "trait A = B + C;", .kind = ItemKind::TraitAlias},
      {.input = "impl<T> !Send for X<T> {}", .kind = ItemKind::Impl},
      {.input = "impl const Trait for X {}", .kind = ItemKind::Impl},
      {.input = "default unsafe impl<T> Tr for T {}", .kind = ItemKind::Impl},
      {.input = "impl<> X {}", .kind = ItemKind::Impl},
      {.input = "impl <T as Tr>::Out { fn f() {} }", .kind = ItemKind::Impl},
      {.input = "impl X { default fn f() {} pub const C: u8 = 1; type T = u8; m!(); }",
       .kind = ItemKind::Impl},
      {.input = "mod m;", .kind = ItemKind::Module},
      {.input = "unsafe mod m { #![allow(x)] fn f() {} }", .kind = ItemKind::Module},
      {.input = "mod m { #![allow(x)] }", .kind = ItemKind::Module},
      {.input = "use a::{b, c::*, d as e, self};", .kind = ItemKind::Use},
      {.input = "use ::x;", .kind = ItemKind::Use},
      {.input = "use ::{a, b};", .kind = ItemKind::Use},
      {.input = "use a::{};", .kind = ItemKind::Use},
      {.input = "extern crate x as y;", .kind = ItemKind::ExternCrate},
      {.input = "extern crate x as _;", .kind = ItemKind::ExternCrate},
      {.input = "extern \"C\" { fn f(x: i32, ...) -> i32; static X: u8; type T; }",
       .kind = ItemKind::ExternBlock},
      {.input = "unsafe extern \"C\" { pub safe fn f(); pub unsafe static X: u8; }",
       .kind = ItemKind::ExternBlock},
      {.input = "m!(x);", .kind = ItemKind::MacroInvocation},
      {.input = "a::b![x];", .kind = ItemKind::MacroInvocation},
      {.input = "m! { x }", .kind = ItemKind::MacroInvocation},
      {.input = "m! { x };", .kind = ItemKind::MacroInvocation},
      {.input = "macro_rules! m { () => {} }", .kind = ItemKind::MacroRules},
      {.input = "macro_rules! m [ () => {} ];", .kind = ItemKind::MacroRules},
      {.input = "macro m($x:expr) { $x }", .kind = ItemKind::MacroDefinition},
      {.input = "macro m { () => {} }", .kind = ItemKind::MacroDefinition},
      {.input = "#![allow(x)] #[inline] fn f() {}", .kind = ItemKind::Function},
      {.input = "fn f(self: Box<Self>, mut self: T) {}", .kind = ItemKind::Function},
      {.input = "fn f(Foo::Bar(x): Foo, <T as Tr>::C: u8) {}", .kind = ItemKind::Function},
      {.input = "fn f(x: Option<Box<dyn Fn(&'static str) -> u8 + Send>>) {}",
       .kind = ItemKind::Function},
      {.input = "fn f() -> Vec<Vec<u8>> {}", .kind = ItemKind::Function},
      {.input = "fn f() -> <<A as B>::C as D>::E {}", .kind = ItemKind::Function},
      {.input = "fn f(x: &&&u8, y: &mut &'a mut T) {}", .kind = ItemKind::Function},
      {.input = "fn f<'a, T: 'a + ?Sized, const N: usize>() {}", .kind = ItemKind::Function},
      {.input = "fn f<F>() where F: for<'a> Fn(&'a u8), Vec<u8>: Clone, 'a: 'b + 'c, {}",
       .kind = ItemKind::Function},
  };
  for (const KindCase& c : cases) {
    auto src = lexed(c.input);
    auto result = parse_item(src->tokens);
    if (auto* e = error_of(result)) {
      ADD_FAILURE() << c.input << "\n  error: " << e->message << " at "
                    << render(src->tokens, {e->first, e->first + 1});
      continue;
    }
    EXPECT_STREQ(kind_name(result.value().kind), kind_name(c.kind)) << c.input;
  }
}

// --- the corpus ---------------------------------------------------------------

struct Chunk {
  std::string kind;
  std::string text;
};

// Cuts the corpus file into chunks at lines starting with `// ---- `. Such a line gives the kind
// from its ninth character on, so `// ---- Static` opens a chunk of kind Static; the lines up to
// the next header are its text, and lines before the first header belong to no chunk.
std::vector<Chunk> read_corpus() {
  const std::string path = std::string(WELM_SOURCE_DIR) + "/tools/tests/testdata/corpus.rs";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    // A missing file is recorded as a failure here, so the callers fail even where their loops
    // then have nothing to run over.
    return {};
  }
  std::string all;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
  std::fclose(f);
  std::vector<Chunk> chunks;
  const std::string header = "// ---- ";
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t eol = all.find('\n', pos);
    // A last line without a newline ends at the end of the text; pos then becomes one more than
    // the size, which stops the loop.
    if (eol == std::string::npos) eol = all.size();
    const std::string line = all.substr(pos, eol - pos);
    if (line.compare(0, header.size(), header) == 0) {
      chunks.push_back({line.substr(header.size()), ""});
    } else if (!chunks.empty()) {
      chunks.back().text += line + "\n";
    }
    pos = eol + 1;
  }
  return chunks;
}

TEST(ParseItem, ParsesEveryCorpusChunkAsItsKind) {
  const std::vector<Chunk> chunks = read_corpus();
  // A corpus cut short or split wrongly would otherwise pass with few chunks or none.
  ASSERT_GT(chunks.size(), 100u);
  for (const Chunk& chunk : chunks) {
    auto src = lexed(chunk.text);
    auto result = parse_item(src->tokens);
    if (auto* e = error_of(result)) {
      ADD_FAILURE() << chunk.text << "  error: " << e->message << " at "
                    << render(src->tokens, {e->first, e->first + 1});
      continue;
    }
    EXPECT_EQ(kind_name(result.value().kind), chunk.kind) << chunk.text;
  }
}

// A proper prefix of a valid item (cut between top-level trees) is never an
// item; a cut inside a group (the groups closed early) may be one. Neither
// may crash or point outside the input.
TEST(ParseItem, TruncatedCorpusItemsFailCleanly) {
  // Each chunk is cut at every length from 0 to one below its size, and each prefix goes through
  // both entry points.
  for (const Chunk& chunk : read_corpus()) {
    auto src = lexed(chunk.text);
    const TokenView all = src->tokens;
    for (std::uint32_t cut = 0; cut < all.size(); ++cut) {
      Tokens part(all.begin(), all.begin() + cut);
      for (Token& t : part) {
        // A group that reaches past the cut is closed at it. With its old end the stream would be
        // malformed, and the test would meet that check instead of a truncated item.
        if (t.kind == TokenKind::Group && t.end > cut) t.end = cut;
      }
      bool at_top = true;
      // Walks the top-level trees up to the cut; the last one decides. For `fn f(x: u8) {}` with
      // the cut at 4, the tree at 2 ends at 6, so the cut is inside the parameter list and at_top
      // is false; with the cut at 6 it is true.
      for (std::uint32_t i = 0; i < cut; i = next_tree(all, i)) at_top = next_tree(all, i) <= cut;
      auto item = parse_item(part);
      auto function = parse_function_item(part);
      if (auto* e = error_of(item)) {
        expect_error_in_bounds(part, *e);
      } else {
        EXPECT_FALSE(at_top) << "prefix of " << cut << " tokens parsed: " << chunk.text;
      }
      if (auto* e = error_of(function)) expect_error_in_bounds(part, *e);
    }
  }
}

// --- function items -----------------------------------------------------------

struct FnCase {
  const char* input;
  // The qualifier keywords found, in order.
  const char* qualifiers;
  // The literal as it is written, quotes and raw prefix included; empty for no ABI, even when
  // `extern` is there.
  const char* abi = "";
  // A raw name is compared without its `r#`, as the token's text leaves that out.
  const char* ident = "f";
  // Parameters, the variadic marker `...` not counted.
  std::uint32_t params = 0;
  // Starts with `->`, which the range includes; empty when the function has no return type.
  const char* ret = "";
  const char* visibility = "";
};

// Reads the keywords from the fields in a fixed order, which is the one the grammar asks for, so
// the text also follows the source. `async` has no place in the list: `const async unsafe extern`
// gives `const unsafe extern`.
std::string qualifiers_of(TokenView s, const FunctionItem& f) {
  std::string out;
  for (std::uint32_t i :
       {f.default_keyword, f.const_keyword, f.unsafe_keyword, f.safe_keyword, f.extern_keyword}) {
    if (i == kNoToken) continue;
    if (!out.empty()) out += ' ';
    out += s[i].text;
  }
  return out;
}

TEST(ParseFunctionItem, FillsTheFieldsTheExpansionsRead) {
  const FnCase cases[] = {
      {.input = "fn f() {}", .qualifiers = ""},
      {.input = "pub const async unsafe extern \"C\" fn f() {}",
       .qualifiers = "const unsafe extern",
       .abi = "\"C\"",
       .visibility = "pub"},
      {.input = "pub(crate) extern fn f() {}",
       .qualifiers = "extern",
       .visibility = "pub ( crate )"},
      {.input = "pub(in a::b) safe fn f() {}",
       .qualifiers = "safe",
       .visibility = "pub ( in a :: b )"},
      {.input = "pub(self) default unsafe fn f() {}",
       .qualifiers = "default unsafe",
       .visibility = "pub ( self )"},
      {.input = "default const async fn f() {}", .qualifiers = "default const"},
      // `default` as a name, not a qualifier.
      {.input = "fn default() {}", .qualifiers = "", .ident = "default"},
      {.input = "crate unsafe fn f() {}", .qualifiers = "unsafe", .visibility = "crate"},
      {.input = "extern r\"system\" fn f() {}", .qualifiers = "extern", .abi = "r\"system\""},
      {.input = "fn r#type() {}", .qualifiers = "", .ident = "type"},
      {.input = "fn f<'a, T: Clone + 'a, const N: usize = 3>(x: &'a T) -> [T; N] where T: Copy, {}",
       .qualifiers = "",
       .params = 1,
       .ret = "-> [ T ; N ]"},
      {.input = "fn f(&self, a: u8, (b, c): (u8, u8), _: u8) {}", .qualifiers = "", .params = 4},
      {.input = "fn f(&'a mut self) {}", .qualifiers = "", .params = 1},
      {.input = "fn f(mut self: Box<Self>, x: u8,) {}", .qualifiers = "", .params = 2},
      {.input = "unsafe extern \"C\" fn f(x: i32, ...) {}",
       .qualifiers = "unsafe extern",
       .abi = "\"C\"",
       .params = 1},
      {.input = "unsafe extern \"C\" fn f(x: i32, #[attr] mut args: ...) {}",
       .qualifiers = "unsafe extern",
       .abi = "\"C\"",
       .params = 1},
      {.input = "fn f(u8, &str) {}", .qualifiers = "", .params = 2},
      {.input = "fn f() -> impl Iterator<Item = u8> + Send {}",
       .qualifiers = "",
       .ret = "-> impl Iterator < Item = u8 > + Send"},
      {.input = "fn f() -> Option<u8>where u8: Copy {}",
       .qualifiers = "",
       .ret = "-> Option < u8 >"},
      {.input = "fn f() where {}", .qualifiers = ""},
  };
  for (const FnCase& c : cases) {
    auto src = lexed(c.input);
    const TokenView s = src->tokens;
    auto result = parse_function_item(s);
    if (auto* e = error_of(result)) {
      ADD_FAILURE() << c.input << "\n  error: " << e->message;
      continue;
    }
    const FunctionItem& f = result.value();
    SCOPED_TRACE(c.input);
    EXPECT_EQ(qualifiers_of(s, f), c.qualifiers);
    EXPECT_EQ(f.abi == kNoToken ? "" : std::string(s[f.abi].text), c.abi);
    EXPECT_EQ(s[f.ident].text, c.ident);
    // The field has to be the very token and not another of the same spelling: find gives the
    // first, which is the name in these cases.
    EXPECT_EQ(f.ident, find(s, c.ident));
    // Receivers and patterns count as one each, so `(&self, a: u8, (b, c): (u8, u8), _: u8)` gives
    // 4. A trailing comma adds nothing.
    EXPECT_EQ(f.param_count, c.params);
    // The range stops before `where`, even with no space between, as in `Option<u8>where u8:
    // Copy`.
    EXPECT_EQ(render(s, f.return_type), c.ret);
    EXPECT_EQ(render(s, f.visibility), c.visibility);
    EXPECT_EQ(f.has_visibility, *c.visibility != '\0');
    // The body is the closing brace group.
    ASSERT_NE(f.body, kNoToken);
    EXPECT_EQ(s[f.body].delimiter, Delimiter::Brace);
    EXPECT_EQ(s[f.body].end, s.size());
  }
}

TEST(ParseItem, KeepsOuterAttributesOfFunctionsAndStatics) {
  auto src = lexed("#![inner] #[a] /// doc\n #[b::c] pub fn f() {}");
  auto result = parse_item(src->tokens);
  ASSERT_TRUE(result.ok());
  const Item& item = result.value();
  // `#![inner]` is parsed but not kept; the three are `a`, the doc comment and `b::c`, in source
  // order.
  ASSERT_EQ(item.function.attributes.size(), 3u);
  // The range runs from `#` to the end of the brackets, so it covers the attribute whole.
  EXPECT_EQ(render(src->tokens, item.function.attributes[0].tokens), "# [ a ]");
  EXPECT_EQ(path_of(src->tokens, item.function.attributes[1]), "doc");
  EXPECT_EQ(path_of(src->tokens, item.function.attributes[2]), "b::c");
  EXPECT_EQ(render(src->tokens, item.function.visibility), "pub");

  auto st = lexed("#[used] static X: u8 = 0;");
  auto st_result = parse_item(st->tokens);
  ASSERT_TRUE(st_result.ok());
  ASSERT_EQ(st_result.value().static_item.attributes.size(), 1u);
}

struct AttrCase {
  const char* input;
  const char* path;
  // True for the `unsafe(...)` form, whose path is the one inside the parentheses.
  bool is_unsafe = false;
};

// The path must name what the attribute is, wherever it is written: through `unsafe(...)` and
// through invisible groups, even one that holds part of a path, as in `«a::b»::c`. Arguments are
// not searched, so `cfg_attr(unix, no_mangle)` is `cfg_attr`.
TEST(ParseItem, ReadsAttributePaths) {
  const AttrCase cases[] = {
      {.input = "#[no_mangle]", .path = "no_mangle"},
      {.input = "#[a::no_mangle]", .path = "a::no_mangle"},
      {.input = "#[::std::prelude::v1::test]", .path = "std::prelude::v1::test"},
      {.input = "#[unsafe(no_mangle)]", .path = "no_mangle", .is_unsafe = true},
      {.input = "#[unsafe(export_name = \"x\")]", .path = "export_name", .is_unsafe = true},
      {.input = "#[cfg_attr(unix, no_mangle)]", .path = "cfg_attr"},
      {.input = "#[doc = \"x\"]", .path = "doc"},
      {.input = "#[path::to::attr(a, b)]", .path = "path::to::attr"},
      {.input = "#[r#async]", .path = "async"},
      // `$(#[$m:meta])*`: the meta in an invisible group.
      {.input = "#[«inline(always)»]", .path = "inline"},
      {.input = "#[«a::b = 1»]", .path = "a::b"},
      {.input = "#[«unsafe(no_mangle)»]", .path = "no_mangle", .is_unsafe = true},
      {.input = "#[unsafe(«no_mangle»)]", .path = "no_mangle", .is_unsafe = true},
      {.input = "#[«a::b»::c]", .path = "a::b::c"},
  };
  for (const AttrCase& c : cases) {
    auto src = lexed(std::string(c.input) + " fn f() {}");
    auto result = parse_function_item(src->tokens);
    if (auto* e = error_of(result)) {
      ADD_FAILURE() << c.input << "\n  error: " << e->message;
      continue;
    }
    const FunctionItem& f = result.value();
    ASSERT_EQ(f.attributes.size(), 1u) << c.input;
    EXPECT_EQ(path_of(src->tokens, f.attributes[0]), c.path) << c.input;
    EXPECT_EQ(f.attributes[0].is_unsafe, c.is_unsafe) << c.input;
    EXPECT_FALSE(f.attributes[0].inner);
  }
}

// --- static items ---------------------------------------------------------------

struct StaticCase {
  const char* input;
  bool is_mut;
  // The type without `:` and `=`, and below it the expression without `=` and `;`, both as render
  // spaces them.
  const char* ty;
  const char* expr;
  const char* visibility = "";
};

// The ranges have to end at the right token where punctuation runs together. In `Vec<u8>=
// Vec::new()` the `>` closes the type and the `=` starts the value, though the two touch; in `{
// let a = [0; 2]; a }` the inner `=` and `;` belong to the braces and end nothing.
TEST(ParseItem, FillsStaticFields) {
  const StaticCase cases[] = {
      {.input = "static X: u8 = 1;", .is_mut = false, .ty = "u8", .expr = "1"},
      {.input = "pub static mut X: Vec<u8>= Vec::new();",
       .is_mut = true,
       .ty = "Vec < u8 >",
       .expr = "Vec :: new ( )",
       .visibility = "pub"},
      {.input = "pub(crate) static X: fn() -> u8 = || 1;",
       .is_mut = false,
       .ty = "fn ( ) -> u8",
       .expr = "|| 1",
       .visibility = "pub ( crate )"},
      {.input = "static X: [u8; 2] = { let a = [0; 2]; a };",
       .is_mut = false,
       .ty = "[ u8 ; 2 ]",
       .expr = "{ let a = [ 0 ; 2 ] ; a }"},
      {.input = "static X: &dyn Fn() = &|| {};",
       .is_mut = false,
       .ty = "& dyn Fn ( )",
       .expr = "&|| { }"},
  };
  for (const StaticCase& c : cases) {
    auto src = lexed(c.input);
    const TokenView s = src->tokens;
    auto result = parse_item(s);
    if (auto* e = error_of(result)) {
      ADD_FAILURE() << c.input << "\n  error: " << e->message;
      continue;
    }
    SCOPED_TRACE(c.input);
    const Item& item = result.value();
    ASSERT_EQ(item.kind, ItemKind::Static);
    const StaticItem& st = item.static_item;
    // A static without `mut` holds kNoToken there, so the keyword's index serves as both flag and
    // position.
    EXPECT_EQ(st.mut_keyword, c.is_mut ? find(s, "mut") : kNoToken);
    EXPECT_EQ(st.ident, find(s, "X"));
    EXPECT_EQ(render(s, st.ty), c.ty);
    EXPECT_EQ(render(s, st.expr), c.expr);
    EXPECT_EQ(render(s, st.visibility), c.visibility);
    EXPECT_EQ(st.has_visibility, *c.visibility != '\0');
  }
}

// --- errors ---------------------------------------------------------------------

struct ErrorCase {
  const char* input;
  const char* message;
  // The offending token and which occurrence of it; "" for the call site.
  const char* at;
  // Counts from 0: in `fn fn() {}` the wrong token is the `fn` with nth 1.
  int nth = 0;
};

// Runs both entry points on each input, but compares the error of one, chosen by function_only.
// The tables are local arrays of differing length, hence the pointer and count.
void check_errors(const ErrorCase* cases, std::size_t n, bool function_only) {
  for (std::size_t k = 0; k < n; ++k) {
    const ErrorCase& c = cases[k];
    auto src = lexed(c.input);
    const TokenView s = src->tokens;
    const ParseError* e = nullptr;
    auto item = parse_item(s);
    auto function = parse_function_item(s);
    e = function_only ? error_of(function) : error_of(item);
    if (e == nullptr) {
      ADD_FAILURE() << c.input << "\n  parsed";
      continue;
    }
    // The empty text stands for kNoToken here, the position of an error in empty input.
    const std::uint32_t at = *c.at == '\0' ? kNoToken : find(s, c.at, c.nth);
    EXPECT_EQ(e->message, c.message) << c.input;
    EXPECT_EQ(e->first, at) << c.input << "\n  at " << render(s, {e->first, e->first + 1});
    EXPECT_EQ(e->last, e->first) << c.input;
  }
}

// Where something is missing at the end of the input or of a group, the error is at the tree
// before the gap: `static X: u8 = 1` points at `1`, and `fn f(x: ) {}` at the `:`. A group counts
// by its opening token, so `#[inline]` points at `[` and not at `inline`. An empty group has
// nothing before the gap, so `#[] fn f() {}` points at the group itself.
TEST(ParseItem, ReportsErrorsAtTheOffendingToken) {
  const ErrorCase cases[] = {
      {.input = "", .message = "expected item", .at = ""},
      {.input = "fn f() {} x", .message = "unexpected token", .at = "x"},
      {.input = "fn f() {};", .message = "unexpected token", .at = ";"},
      {.input = "struct A; struct B;", .message = "unexpected token", .at = "struct", .nth = 1},
      {.input = "#[inline]", .message = "expected item", .at = "["},
      {.input = "pub", .message = "expected item", .at = "pub"},
      {.input = "fn", .message = "expected identifier", .at = "fn"},
      {.input = "fn 3() {}", .message = "expected identifier", .at = "3"},
      {.input = "fn fn() {}", .message = "expected identifier", .at = "fn", .nth = 1},
      {.input = "fn f {}", .message = "expected `(`", .at = "{"},
      {.input = "fn f()", .message = "expected `{`", .at = "("},
      {.input = "fn f() x", .message = "expected `{`", .at = "x"},
      // `-` and `>` apart are no arrow.
      {.input = "fn f() - > u8 {}", .message = "expected `{`", .at = "-"},
      {.input = "fn f(x: ) {}", .message = "expected type", .at = ":"},
      {.input = "fn f(x: u8 y: u8) {}", .message = "expected `,`", .at = "y"},
      {.input = "fn f() -> {}", .message = "expected type", .at = "{"},
      {.input = "fn f<T() {}", .message = "expected `>`", .at = "("},
      {.input = "fn f<3>() {}", .message = "expected generic parameter", .at = "3"},
      {.input = "fn f(x: Vec<u8) {}", .message = "expected `>`", .at = "u8"},
      {.input = "fn f(x: [u8; ]) {}", .message = "expected expression", .at = ";"},
      {.input = "fn f() where T {}", .message = "expected `:`", .at = "{"},
      {.input = "static X: u8 = 1", .message = "expected `;`", .at = "1"},
      {.input = "static X: u8 = ;", .message = "expected expression", .at = ";"},
      {.input = "static : u8 = 1;", .message = "expected identifier", .at = ":"},
      {.input = "static X: = 1;", .message = "expected type", .at = "="},
      {.input = "const X: u8 = 1 2", .message = "expected `;`", .at = "2"},
      {.input = "struct S { x u8 }", .message = "expected `:`", .at = "u8"},
      {.input = "struct S { x: u8 y: u8 }", .message = "expected `,`", .at = "y"},
      {.input = "struct S", .message = "expected `{`, `(` or `;`", .at = "S"},
      {.input = "struct S(u8)", .message = "expected `;`", .at = "("},
      {.input = "enum E { A B }", .message = "expected `,`", .at = "B"},
      {.input = "impl X", .message = "expected `{`", .at = "X"},
      {.input = "trait T: Send Sync {}", .message = "expected `{`", .at = "Sync"},
      {.input = "use a::;", .message = "expected identifier", .at = ";"},
      {.input = "use a::{b c};", .message = "expected `,`", .at = "c"},
      {.input = "mod m", .message = "expected `{` or `;`", .at = "m"},
      {.input = "extern crate;", .message = "expected identifier", .at = ";"},
      {.input = "m!();x", .message = "unexpected token", .at = "x"},
      {.input = "m!()", .message = "expected `;`", .at = "("},
      {.input = "m! x", .message = "expected `(`, `[` or `{`", .at = "x"},
      {.input = "foo bar", .message = "expected item", .at = "foo"},
      {.input = "unsafe struct S;", .message = "expected item after `unsafe`", .at = "struct"},
      {.input = "unsafe static X: u8 = 1;",
       .message = "a `static` with a safety qualifier is only allowed in an `extern` block",
       .at = "unsafe"},
      {.input = "# x", .message = "expected `[`", .at = "x"},
      {.input = "#[] fn f() {}", .message = "expected identifier", .at = "["},
      {.input = "#[unsafe] fn f() {}", .message = "expected `(`", .at = "unsafe"},
      {.input = "impl X { fn f() {} x }", .message = "expected item", .at = "x"},
      {.input = "mod m { fn f() }", .message = "expected `{`", .at = "("},
      {.input = "pub(in) fn f() {}", .message = "expected identifier", .at = "in"},
      {.input = "fn f(#[a]) {}", .message = "expected parameter", .at = "["},
  };
  check_errors(cases, std::size(cases), false);
}

// The error is at the first token that rules a function out, past the words that could start one:
// `const X` fails at `X`, `extern "C" {}` at `{`. Qualifiers have a fixed order, so `unsafe const
// fn` fails at `const`. `fn f();` is an error here, while parse_item takes it as Unclassified.
TEST(ParseFunctionItem, RejectsOtherItemsAtTheOffendingToken) {
  const ErrorCase cases[] = {
      {.input = "", .message = "expected `fn`", .at = ""},
      {.input = "static X: u8 = 1;", .message = "expected `fn`", .at = "static"},
      {.input = "pub struct S;", .message = "expected `fn`", .at = "struct"},
      {.input = "const X: u8 = 1;", .message = "expected `fn`", .at = "X"},
      {.input = "unsafe impl X {}", .message = "expected `fn`", .at = "impl"},
      {.input = "extern \"C\" {}", .message = "expected `fn`", .at = "{"},
      {.input = "m!();", .message = "expected `fn`", .at = "m"},
      {.input = "fn f();", .message = "expected `{`", .at = ";"},
      {.input = "unsafe const fn f() {}", .message = "expected `fn`", .at = "const"},
      {.input = "fn f() {} fn g() {}", .message = "unexpected token", .at = "fn", .nth = 1},
  };
  check_errors(cases, std::size(cases), true);
}

// --- invisible groups -------------------------------------------------------------

TEST(ParseFunctionItem, TakesFragmentsInInvisibleGroups) {
  {
    // `$v:vis` empty: inherited visibility, the range covering the group.
    auto src = lexed("«» fn f() {}");
    auto r = parse_function_item(src->tokens);
    ASSERT_TRUE(r.ok());
    const FunctionItem& f = r.value();
    // The range is not empty although nothing is written in it, so code has to ask has_visibility
    // and not the range.
    EXPECT_FALSE(f.has_visibility);
    EXPECT_EQ(f.visibility.begin, 0u);
    EXPECT_EQ(f.visibility.end, 1u);
  }
  {
    auto src = lexed("««pub(crate)»» fn «f»(x: «Vec<u8>», «(a, b)»: «(u8, u8)») -> «u8» «{ x }»");
    const TokenView s = src->tokens;
    auto r = parse_function_item(s);
    ASSERT_TRUE(r.ok()) << r.error().message;
    const FunctionItem& f = r.value();
    EXPECT_TRUE(f.has_visibility);
    // The range takes in the groups around the fragment, so the tokens can be printed back as they
    // came.
    EXPECT_EQ(render(s, f.visibility), "« « pub ( crate ) » »");
    // Names are unwrapped: the field is the token inside the group, whereas the range of the
    // return type below keeps its group.
    EXPECT_EQ(f.ident, find(s, "f"));
    EXPECT_EQ(f.param_count, 2u);
    EXPECT_EQ(render(s, f.return_type), "-> « u8 »");
    // `$b:block`: the body is the brace group inside.
    EXPECT_EQ(f.body, find(s, "{"));
  }
  {
    // `$i:item`, after more attributes.
    auto src = lexed("#[a] «#[b] pub extern «\"C\"» fn f<«'a», «T»: «Tr»>(x: &«'a» T) {}»");
    const TokenView s = src->tokens;
    auto r = parse_function_item(s);
    ASSERT_TRUE(r.ok()) << r.error().message;
    const FunctionItem& f = r.value();
    // Attributes before the item's group and those inside it make up one list, in source order.
    ASSERT_EQ(f.attributes.size(), 2u);
    EXPECT_EQ(path_of(s, f.attributes[0]), "a");
    EXPECT_EQ(path_of(s, f.attributes[1]), "b");
    EXPECT_EQ(render(s, f.visibility), "pub");
    EXPECT_EQ(f.abi, find(s, "\"C\""));
    EXPECT_EQ(f.param_count, 1u);
  }
}

// Fragments may stand for a whole item, a name, a type, part of a path or an empty visibility.
// Grouping changes no kind: `«static X: u8;»` is Unclassified just as it is without the group.
TEST(ParseItem, TakesFragmentsInInvisibleGroups) {
  const KindCase cases[] = {
      {.input = "«pub static X: u8 = 1;»", .kind = ItemKind::Static},
      {.input = "«» static «X»: «u8» = «1 + 2»;", .kind = ItemKind::Static},
      {.input = "«static X: u8;»", .kind = ItemKind::Unclassified},
      {.input = "struct S { «pub» «x»: «u8», «» y: u8 }", .kind = ItemKind::Struct},
      {.input = "struct S(«pub» «u8», «» «crate::T»);", .kind = ItemKind::Struct},
      {.input = "impl «Tr» for «Ty» { «fn f() {}» }", .kind = ItemKind::Impl},
      {.input = "impl<«T»: «Tr»> X for «Vec<T>» where «T»: Clone {}", .kind = ItemKind::Impl},
      {.input = "fn f() -> «crate::a»::B<u8> {}", .kind = ItemKind::Function},
      {.input = "use «a»::b::«c»;", .kind = ItemKind::Use},
      {.input = "«a»::m!();", .kind = ItemKind::MacroInvocation},
      {.input = "enum E { «A» = «1», B }", .kind = ItemKind::Enum},
      {.input = "type A = «dyn Tr» + Send;", .kind = ItemKind::TypeAlias},
  };
  for (const KindCase& c : cases) {
    auto src = lexed(c.input);
    auto result = parse_item(src->tokens);
    if (auto* e = error_of(result)) {
      ADD_FAILURE() << c.input << "\n  error: " << e->message << " at "
                    << render(src->tokens, {e->first, e->first + 1});
      continue;
    }
    EXPECT_STREQ(kind_name(result.value().kind), kind_name(c.kind)) << c.input;
  }
  auto outer = lexed("#[a::b] «#[c] pub static X: u8 = 1;»");
  // Taken by value, as the result it comes from is a temporary. Its attribute list is in
  // parser_arena and stays readable.
  const Item in_group = parse_item(outer->tokens).value();
  ASSERT_EQ(in_group.static_item.attributes.size(), 2u);
  EXPECT_EQ(path_of(outer->tokens, in_group.static_item.attributes[0]), "a::b");
  EXPECT_EQ(path_of(outer->tokens, in_group.static_item.attributes[1]), "c");
  EXPECT_EQ(render(outer->tokens, in_group.static_item.visibility), "pub");

  auto src = lexed("«» static «X»: «u8» = «1 + 2»;");
  const TokenView s = src->tokens;
  const Item item = parse_item(s).value();
  EXPECT_FALSE(item.static_item.has_visibility);
  EXPECT_EQ(item.static_item.ident, find(s, "X"));
  // Type and expression keep their groups in the range; without one, `1 + 2` put into a longer
  // expression could bind differently.
  EXPECT_EQ(render(s, item.static_item.ty), "« u8 »");
  EXPECT_EQ(render(s, item.static_item.expr), "« 1 + 2 »");
}

// A group where a name belongs is blamed as a whole: `fn «3»() {}` points at the group and not at
// `3`. An empty group gives an error at itself, since nothing in it could be pointed at.
TEST(ParseItem, ReportsErrorsInsideInvisibleGroups) {
  const ErrorCase cases[] = {
      {.input = "«fn f() {} x»", .message = "unexpected token", .at = "x"},
      {.input = "«pub fn f() {}» x", .message = "unexpected token", .at = "x"},
      {.input = "«»", .message = "expected item", .at = "«"},
      {.input = "fn «3»() {}", .message = "expected identifier", .at = "«"},
  };
  check_errors(cases, std::size(cases), false);
}

// --- depth, size and malformed input -------------------------------------------------

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A stream nesting `depth` groups, each holding `before` and ending in the
// next, the innermost holding `inner`: built by hand so that no lexer limit
// gets in the way.
Tokens nested_groups(TokenView head, TokenView before, Delimiter d, int depth, TokenView inner,
                     TokenView tail) {
  Tokens s(head.begin(), head.end());
  std::vector<std::size_t> open;
  for (int i = 0; i < depth; ++i) {
    s.insert(s.end(), before.begin(), before.end());
    open.push_back(s.size());
    Token g;
    g.kind = TokenKind::Group;
    g.delimiter = d;
    s.push_back(g);
  }
  s.insert(s.end(), inner.begin(), inner.end());
  // Each group ends with the next one in it, so all get the same end. With a head of 3 tokens,
  // nothing in before, depth 2 and one inner token, the groups are at 3 and 4, the token is at 5
  // and both ends are 6; the tail comes after them.
  for (std::size_t o : open) s[o].end = static_cast<std::uint32_t>(s.size());
  s.insert(s.end(), tail.begin(), tail.end());
  // The parts come from other streams and bring their old positions along; here source becomes the
  // index again.
  for (std::uint32_t i = 0; i < s.size(); ++i) s[i].source = i;
  return s;
}

TEST(ParseItem, DeepNestingIsACleanError) {
  // Deep enough that a parser recursing once a level with no limit would be at risk of using up
  // the stack.
  constexpr int kDeep = 100000;
  const std::string texts[] = {
      "static X: " + repeat("&", kDeep) + "u8 = 0;",
      "static X: " + repeat("Vec<", kDeep) + "u8" + repeat(">", kDeep) + " = 0;",
      "fn f() -> " + repeat("fn() -> ", kDeep) + "u8 {}",
      "fn f() -> " + repeat("impl Fn() -> ", kDeep) + "u8 {}",
      "static X: " + repeat("<", kDeep) + "u8" + repeat(" as T>::A", kDeep) + " = 0;",
  };
  // No group holds another in these texts: the depth is in the types, so the groups are flat and
  // the error has to come from the parser and not from the lexer.
  for (const std::string& text : texts) {
    auto src = lexed(text);
    auto result = parse_item(src->tokens);
    ASSERT_TRUE(!result.ok()) << text.substr(0, 40);
    EXPECT_EQ(result.error().message, "nesting too deep");
  }
  // Numbered for the pieces below: `static` is 0, `u8` 4, `=` 5, `mod` 8, `use` 11 and `a` 12; the
  // semicolons are at 3, 7, 10 and 15, as `::` takes 13 and 14.
  auto parts = lexed("static X: ; u8 = 0; mod m ; use a::; «»");
  auto piece = [&](std::uint32_t b, std::uint32_t e) {
    return Tokens(parts->tokens.begin() + b, parts->tokens.begin() + e);
  };
  const Tokens none;
  // `static X: ((((u8)))) = 0;`, `mod m { mod m { ... } }`, `use {{{a}}};`
  // and an item in invisible groups.
  const Tokens deep[] = {
      nested_groups(piece(0, 3), none, Delimiter::Parenthesis, kDeep, piece(4, 5), piece(5, 8)),
      nested_groups(none, piece(8, 10), Delimiter::Brace, kDeep, none, none),
      nested_groups(piece(11, 12), none, Delimiter::Brace, kDeep, piece(12, 13), piece(15, 16)),
      nested_groups(none, none, Delimiter::None, kDeep, piece(0, 3), none),
  };
  // The fourth stream holds the unfinished `static X:`. It still has to report the depth, so the
  // limit must strike before the missing type is noticed.
  for (const Tokens& s : deep) {
    auto result = parse_item(s);
    ASSERT_TRUE(!result.ok());
    EXPECT_EQ(result.error().message, "nesting too deep");
  }
  // Deep nesting in a balanced run is no nesting for the parser:
  // `static X: u8 = ((((0))));`.
  auto head = lexed("static X: u8 =");
  auto zero = lexed("0");
  // The last piece is the `;` at 7. The value is kept as a range of tokens, so the parser can step
  // over the outer group by its end without going in.
  auto balanced = parse_item(
      nested_groups(head->tokens, none, Delimiter::Parenthesis, kDeep, zero->tokens, piece(7, 8)));
  ASSERT_TRUE(balanced.ok());
  EXPECT_EQ(balanced.value().kind, ItemKind::Static);
}

// Attributes in a row are no nesting: as many as the levels refused above must parse. The count
// shows that the list drops none.
TEST(ParseItem, ManyAttributesAreFine) {
  auto src = lexed(repeat("#[a] ", 100000) + "fn f() {}");
  auto result = parse_function_item(src->tokens);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().attributes.size(), 100000u);
}

TEST(ParseItem, MalformedStreamsGiveErrors) {
  // Four tokens: `fn`, `f`, the parameter group at 2 and the body at 3. The right end for token 2
  // is 3, and each copy below changes that one field.
  auto src = lexed("fn f() {}");
  const Tokens tokens(src->tokens.begin(), src->tokens.end());
  Tokens beyond = tokens;
  beyond[2].end = 100;
  Tokens backwards = tokens;
  backwards[2].end = 2;
  Tokens overlapping = tokens;
  overlapping[2].end = 5;
  for (const Tokens* s : {&beyond, &backwards, &overlapping}) {
    auto item = parse_item(*s);
    ASSERT_TRUE(!item.ok());
    EXPECT_EQ(item.error().message, "malformed token stream");
    EXPECT_EQ(item.error().first, 2u);
    EXPECT_TRUE(!parse_function_item(*s).ok());
  }
}

// Random streams from tokens that matter to the grammar, with random groups:
// whatever they hold, the parser answers, and its errors stay in bounds.
TEST(ParseItem, RandomStreamsNeverCrash) {
  // No brackets among the words: the loop below makes the groups itself, so their ends fit the
  // stream.
  auto vocab = lexed(
      "fn static mut const unsafe safe extern \"C\" pub crate in self super Self struct enum "
      "union type trait impl for where dyn as mod use macro_rules macro default auto async "
      "gen x T 'a 1 _ : :: , ; = == -> => . .. ... & * ! ? ~ + - < > # $ @ |");
  TokenView words = vocab->tokens;
  // A fixed start value, so each run builds the same streams and a failure can be repeated.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  // A linear congruential generator; its low bits repeat after short periods, so the top 31 are
  // used. bound must not be 0, and the result is below it.
  auto next = [&](std::uint32_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>((state >> 33) % bound);
  };
  for (int round = 0; round < 20000; ++round) {
    Tokens s;
    std::vector<std::size_t> open;
    // Between 1 and 24 steps. Closing a group adds no token, but the first step cannot close one,
    // so a stream is not empty.
    const std::uint32_t len = 1 + next(24);
    for (std::uint32_t i = 0; i < len; ++i) {
      // Out of ten values, 0 opens a group and 1 closes the innermost; the rest add a word, as do
      // 0 with six groups open and 1 with none.
      const std::uint32_t pick = next(10);
      if (pick == 0 && open.size() < 6) {
        Token g;
        g.kind = TokenKind::Group;
        g.delimiter = static_cast<Delimiter>(next(4));
        open.push_back(s.size());
        s.push_back(g);
      } else if (pick == 1 && !open.empty()) {
        // The end is the index the next token will get, so a group closed right after it opens is
        // empty and still well formed.
        s[open.back()].end = static_cast<std::uint32_t>(s.size());
        open.pop_back();
      } else {
        Token t = words[next(static_cast<std::uint32_t>(words.size()))];
        if (next(2) == 0) t.spacing = Spacing::Joint;
        s.push_back(t);
      }
    }
    // Groups still open end with the stream, so the random streams test the grammar and not the
    // check for malformed ends.
    for (std::size_t o : open) s[o].end = static_cast<std::uint32_t>(s.size());
    // Success is allowed too; what counts is that both parsers return and that an error stays in
    // bounds.
    auto item = parse_item(s);
    if (auto* e = error_of(item)) expect_error_in_bounds(s, *e);
    auto function = parse_function_item(s);
    if (auto* e = error_of(function)) expect_error_in_bounds(s, *e);
  }
}

}  // namespace
}  // namespace welm
