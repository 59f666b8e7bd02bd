// The driver's outcomes: dispatch by item kind, the checks in order and where
// their refusals point, and derived identifiers. Whole expansions, token for
// token, are the golden corpus of golden_test.cpp.
#include "driver/expand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "blocks/messages.h"
#include "tests/case_tables.h"
#include "text/lexer.h"
#include "text/render.h"
#include "text/test_lexed.h"

namespace welm {
namespace {

struct MacroRun {
  ExpandStatus status;
  std::string tokens;   // render_token_lines of the output
  std::string source;   // render_source of the output
  std::string message;  // internal-error message
};

MacroRun run(MacroName macro, std::string_view item, Options options = {}) {
  Arena arena;
  auto lexed = lex(item, arena);
  if (auto* error = error_of(lexed)) {
    ADD_FAILURE() << "does not lex: " << error->message;
    return {};
  }
  MacroCall call{lexed.value(), arena, options};
  Expansion e = expand(macro, call);
  return {e.status, render_token_lines(e.tokens), render_source(e.tokens), e.message};
}

struct Outcome {
  MacroName macro;
  std::string_view item;
  ExpandStatus status;
  // Text the rendered output must contain; for a refusal, its message.
  std::string_view expected;
};

TEST(Dispatch, OutcomeByItemKindAndCheck) {
  constexpr auto W = MacroName::Welm;
  constexpr auto Z = MacroName::Zarn;
  constexpr auto Ok = ExpandStatus::Expanded;
  constexpr auto Refuse = ExpandStatus::Refused;
  constexpr auto Parse = ExpandStatus::ParseFailed;
  const std::string_view kOther = messages::kWelmItemKind;
  const Outcome cases[] = {
      {W, "fn boot() {}", Ok, "static boot___rust_welm___welm:"},
      {W, "static BOOT: u8 = 1;", Ok, "static BOOT___rust_welm___welm:"},
      {W, "static BOOT: u8 = 1;", Ok, "struct BOOT___rust_welm___static<T>"},
      {W, "static BOOT: u8 = 1;", Ok, "static mut BOOT___rust_welm___storage:"},
      {W, "static BOOT: u8 = 1;", Ok, "static BOOT___rust_welm___state:"},
      {W, "static BOOT: u8 = 1;", Ok, "fn BOOT___rust_welm___init(BOOT___rust_welm___init:"},
      // The re-entry message names the static as it is written.
      {W, "static r#match: u8 = 1;", Ok, "struct r#match___rust_welm___static<T>"},
      {W, "static r#match: u8 = 1;", Ok, "static r#match___rust_welm___state:"},
      {W, "static r#match: u8 = 1;", Ok,
       "\"#[welm] static `r#match` was read while its initializer was running\""},
      {W, "static ñame: u8 = 1;", Ok, "\"#[welm] static `ñame` was read while"},
      {Z, "fn boot() {}", Ok, "static boot___rust_zarn___mod:"},
      {Z, "fn boot() {}", Ok, "extern \"C\" fn boot___rust_zarn___zarn()"},
      {W, "fn r#match() {}", Ok, "static r#match___rust_welm___welm:"},
      {W, "fn ñame() {}", Ok, "static ñame___rust_welm___welm:"},
      {Z, "fn r#try() {}", Ok, "static r#try___rust_zarn___mod:"},
      // Every other item kind, however valid.
      {W, "struct S { a: u8 }", Refuse, kOther},
      {W, "const C: u8 = 1;", Refuse, kOther},
      {W, "enum E { A, B(u8) }", Refuse, kOther},
      {W, "impl S { fn f(&self) {} }", Refuse, kOther},
      {W, "mod m { fn f() {} }", Refuse, kOther},
      {W, "type T = u8;", Refuse, kOther},
      {W, "use std::io;", Refuse, kOther},
      {W, "static X = 1;", Refuse, kOther},
      {W, "static X: u32;", Refuse, kOther},
      // The function checks, first failure wins.
      {W, "pub fn f(x: u8) -> u8 { x }", Refuse, messages::kWelmFunctionVisibility},
      {W, "pub(self) fn f() {}", Refuse, messages::kWelmFunctionVisibility},
      {W, "pub(in crate::a) fn f() {}", Refuse, messages::kWelmFunctionVisibility},
      {Z, "fn f(x: u8) -> u8 { x }", Refuse, messages::kZarnFunctionParameters},
      {W, "fn f(&self) {}", Refuse, messages::kWelmFunctionParameters},
      {W, "fn f() -> () {}", Refuse, messages::kWelmFunctionReturnType},
      {Z, "fn f() -> ! { loop {} }", Refuse, messages::kZarnFunctionReturnType},
      {W, "fn f(...) {}", Ok, "\nextern fn f() {}"},
      {W, "unsafe extern \"C\" fn f() {}", Ok, "\nunsafe extern \"C\" fn f() {}"},
      {W, "const unsafe fn f() {}", Ok, "\nconst unsafe extern fn f() {}"},
      {W, "async fn f() {}", Ok, "\nextern fn f() {}"},
      {W, "fn f<T>() where T: Clone {}", Ok, "\nextern fn f() {}"},
      // `default` stays, for the compiler to refuse outside trait impls.
      {W, "default unsafe fn f() {}", Ok, "\ndefault unsafe extern fn f() {}"},
      {Z, "default const fn f() {}", Ok, "\ndefault const extern fn f() {}"},
      // The static checks, mutability first.
      {W, "#[no_mangle] static mut X: u8 = 1;", Refuse, messages::kStaticMut},
      {W, "#[doc = \"a\"] #[no_mangle] static X: u8 = 1;", Refuse, messages::kStaticNoMangle},
      {W, "#[a::no_mangle] static X: u8 = 1;", Refuse, messages::kStaticNoMangle},
      {W, "#[no_mangle::a] static X: u8 = 1;", Refuse, messages::kStaticNoMangle},
      {W, "#[unsafe(no_mangle)] static X: u8 = 1;", Refuse, messages::kStaticNoMangle},
      {W, "#[cfg_attr(unix, no_mangle)] static X: u8 = 1;", Ok,
       "#[cfg_attr(unix, no_mangle)]\nstatic X: X___rust_welm___static<u8>"},
      {W, "/// no_mangle\nstatic X: u8 = 1;", Ok,
       "#[doc = \" no_mangle\"]\nstatic X: X___rust_welm___static<u8>"},
      // Lifetimes a static's type leaves out are 'static; signatures keep theirs.
      {W, "static S: &str = \"x\";", Ok, "type Target = &'static str;"},
      {W, "static S: Vec<(&u8, &'a u8, Foo<'_>)> = v;", Ok,
       "type Target = Vec<(&'static u8, &'a u8, Foo<'static>)>;"},
      {W, "static S: [&str; 2] = a;", Ok, "type Target = [&'static str; 2];"},
      {W, "static F: (fn(&str) -> &str, Box<dyn Fn(&u8) -> &u8 + Send>) = f;", Ok,
       "type Target = (fn(&str) -> &str, Box<dyn Fn(&u8) -> &u8 + Send>);"},
      // Items that do not parse give compile-error tokens alone.
      {Z, "static X: u8 = 1;", Parse, "compile_error! {"},
      {Z, "struct S;", Parse, "compile_error! {"},
      {W, "fn f() {} fn g() {}", Parse, "compile_error! {\n    \"unexpected token\"\n}"},
  };
  for (const Outcome& c : cases) {
    MacroRun r = run(c.macro, c.item);
    EXPECT_EQ(r.status, c.status) << c.item;
    if (c.status == ExpandStatus::Refused) {
      // The message as the compile error's literal, nothing else but the item.
      const std::string literal = "\"" + std::string(c.expected) + "\"";
      EXPECT_NE(r.source.find(literal), std::string::npos) << c.item << "\n" << r.source;
    } else {
      EXPECT_NE(r.source.find(c.expected), std::string::npos) << c.item << "\n" << r.source;
    }
  }
}

// A compiler with newer Unicode tables than the core's hands over names the
// core's tables do not know (U+1C8B is unassigned in Unicode 17.0): the
// derived names are built from them as they are, raw stays raw.
TEST(Dispatch, DerivedNamesTrustTheCompilersIdentifiers) {
  struct Case {
    MacroName macro;
    std::string_view item;  // its second token is the name
    std::string_view name;
    bool raw;
    std::string_view expected;
  };
  const Case cases[] = {
      {MacroName::Welm, "fn x() {}", "a\u1C8Bb", false, "static a\u1C8Bb___rust_welm___welm:"},
      {MacroName::Welm, "static X: u8 = 1;", "\u1C8B", false,
       "struct \u1C8B___rust_welm___static<T>"},
      {MacroName::Zarn, "fn x() {}", "\u1C8B", true, "static r#\u1C8B___rust_zarn___mod:"},
  };
  for (const Case& c : cases) {
    Arena arena;
    TokenStream input = welm::move(lex(c.item, arena).value());
    input[1].text = c.name;
    input[1].is_raw = c.raw;
    MacroCall call{input, arena, {}};
    Expansion e = expand(c.macro, call);
    ASSERT_EQ(e.status, ExpandStatus::Expanded) << c.expected << ": " << e.message;
    std::string source = render_source(e.tokens);
    EXPECT_NE(source.find(c.expected), std::string::npos) << source;
  }
}

// A refusal is a compile error from the first to the last token it is about,
// both resolved at the call site, and then the item printed back, without a
// refused attribute.
TEST(Dispatch, RefusalPointsAtWhatItIsAboutAndKeepsTheItem) {
  struct Case {
    MacroName macro;
    std::string_view item;
    std::uint32_t first, last;  // input token indices
    // The input tokens not printed back.
    std::uint32_t dropped_begin = 0, dropped_end = 0;
  };
  constexpr auto W = MacroName::Welm;
  constexpr auto Z = MacroName::Zarn;
  const Case cases[] = {
      // The visibility, through its group.
      {.macro = W, .item = "pub fn f() {}", .first = 0, .last = 0},
      {.macro = Z, .item = "pub(in crate::a) fn f(x: u8) {}", .first = 0, .last = 1},
      {.macro = W, .item = "#[inline] pub(crate) fn f() {}", .first = 3, .last = 4},
      // The parameter list.
      {.macro = Z, .item = "fn f(x: u8, y: u8) -> u8 { x }", .first = 2, .last = 2},
      {.macro = W, .item = "fn f(&self) {}", .first = 2, .last = 2},
      // `->` through the type.
      {.macro = W, .item = "fn f() -> Vec<u8> {}", .first = 3, .last = 8},
      {.macro = Z, .item = "fn f() -> ! { loop {} }", .first = 3, .last = 5},
      // `mut`.
      {.macro = W, .item = "#[no_mangle] static mut X: u8 = 1;", .first = 4, .last = 4},
      // The attribute, `#` through its brackets, which is left out.
      {.macro = W,
       .item = "#[doc = \"a\"] #[no_mangle] static X: u8 = 1;",
       .first = 5,
       .last = 6,
       .dropped_begin = 5,
       .dropped_end = 8},
      {.macro = W,
       .item = "#[unsafe(no_mangle)] static X: u8 = 1;",
       .first = 0,
       .last = 1,
       .dropped_begin = 0,
       .dropped_end = 5},
      {.macro = W,
       .item = "#[thread_local] static X: u8 = 1;",
       .first = 0,
       .last = 1,
       .dropped_begin = 0,
       .dropped_end = 3},
      // Another kind: the item after its attributes.
      {.macro = W, .item = "#[derive(Debug)] pub struct S;", .first = 5, .last = 8},
      {.macro = W, .item = "impl S { fn f(&self) {} }", .first = 0, .last = 2},
      {.macro = W, .item = "static X = 1;", .first = 0, .last = 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Arena arena;
    const TokenStream input = welm::move(lex(c.item, arena).value());
    MacroCall call{input, arena, {}};
    Expansion e = expand(c.macro, call);
    ASSERT_EQ(e.status, ExpandStatus::Refused);
    // `:: core :: compile_error ! { "..." }`, then the item.
    const std::size_t kept = input.size() - (c.dropped_end - c.dropped_begin);
    ASSERT_EQ(e.tokens.size(), 9 + kept);
    for (std::size_t i = 0; i < 9; ++i) {
      EXPECT_EQ(e.tokens[i].origin, SpanOrigin::InputAtCallSite) << i;
      EXPECT_EQ(e.tokens[i].source, i < 7 ? c.first : c.last) << i;
    }
    std::size_t at = 9;
    for (std::uint32_t i = 0; i < input.size(); ++i) {
      if (i >= c.dropped_begin && i < c.dropped_end) continue;
      EXPECT_EQ(e.tokens[at].origin, SpanOrigin::Input) << i;
      EXPECT_EQ(e.tokens[at].source, i);
      ++at;
    }
  }
}

TEST(Dispatch, CompileErrorPointsAtTheOffendingToken) {
  // `static` is token 0: the path tokens and the braces and message carry its
  // location resolved at the call site.
  MacroRun r = run(MacroName::Zarn, "static X: u8 = 1;");
  ASSERT_EQ(r.status, ExpandStatus::ParseFailed);
  std::string expected_start =
      "punct : joint at_call_site:0\n"
      "punct : alone at_call_site:0\n"
      "ident core at_call_site:0\n"
      "punct : joint at_call_site:0\n"
      "punct : alone at_call_site:0\n"
      "ident compile_error at_call_site:0\n"
      "punct ! alone at_call_site:0\n"
      "open { at_call_site:0\n";
  EXPECT_EQ(r.tokens.substr(0, expected_start.size()), expected_start);
  EXPECT_NE(r.tokens.find("\"expected `fn`\" at_call_site:0\nclose }\n"), std::string::npos)
      << r.tokens;
}

TEST(Dispatch, EmptyInputIsAParseErrorAtTheCallSite) {
  MacroRun r = run(MacroName::Welm, "");
  EXPECT_EQ(r.status, ExpandStatus::ParseFailed);
  EXPECT_EQ(r.tokens.find("input"), std::string::npos);
}

// Chunks that run out after `left` more have been taken.
struct RunningOut {
  int left = 0;
  ChunkSource source{[](void* context, std::size_t bytes) -> void* {
                       auto* self = static_cast<RunningOut*>(context);
                       return self->left-- > 0 ? std::malloc(bytes) : nullptr;
                     },
                     [](void*, void* chunk) { std::free(chunk); }, this};
};

// Memory may run out at any allocation of a call: in the parser, the
// expansions' pieces, a derived name, the output. Each request is given a
// chunk of its own here, so each is a place to fail: the call then ends as
// the internal error (under the sanitizers, without a stray read or write),
// and once enough is there, the output is the one of a call with plenty.
TEST(Expand, RunningOutOfMemoryAnywhereIsTheInternalError) {
  struct Case {
    MacroName macro;
    const char* item;
    const char* arguments;
  };
  const Case cases[] = {
      {MacroName::Welm, "#[inline] #[cfg(x)] fn boot() { body(); }", "priority = 200"},
      {MacroName::Welm,
       "#[allow(x)] #[link_section = \"s\"] pub static r#T: «&dyn A + B» = «1 + 2»;", ""},
      {MacroName::Welm, "static X: [&str; 2] = [\"a\", \"b\"];", "priority = 7"},
      {MacroName::Zarn, "#[cfg(x)] unsafe fn r#end() {}", "priority = 300"},
      {MacroName::Zarn, "fn f(x: u8) {}", ""},
      {MacroName::Welm, "struct S;", ""},
      {MacroName::Welm, "fn f;", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    auto item = testing::lexed(c.item);
    auto arguments = testing::lexed(c.arguments);
    Arena plenty;
    MacroCall reference_call{item->tokens, plenty, {}, arguments->tokens};
    const Expansion reference = expand(c.macro, reference_call);
    ASSERT_NE(reference.status, ExpandStatus::InternalError);
    for (int left = 0;; ++left) {
      RunningOut running_out{left};
      Arena arena(1, &running_out.source);
      MacroCall call{item->tokens, arena, {}, arguments->tokens};
      const Expansion e = expand(c.macro, call);
      if (arena.failed()) {
        ASSERT_EQ(e.status, ExpandStatus::InternalError) << left;
        EXPECT_EQ(e.message, messages::kOutOfMemory);
        continue;
      }
      EXPECT_EQ(e.status, reference.status);
      EXPECT_EQ(render_token_lines(e.tokens), render_token_lines(reference.tokens));
      EXPECT_GT(left, 3) << "a call takes more than three blocks";
      break;
    }
  }
}

}  // namespace
}  // namespace welm
