// No input crashes the core: extreme sizes and nesting through both macros,
// the C boundary's round trip of every token kind, and malformed records.
// Inputs the fuzz targets (fuzz/) found troublesome are kept here as cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "blocks/messages.h"
#include "boundary/c_api.h"
#include "boundary/c_api_records.h"
#include "driver/expand.h"
#include "text/lexer.h"
#include "text/render.h"
#include "tokens/token_walk.h"

// Bytes allocated through operator new on this thread, for the tests that
// compare the work of two input sizes.
thread_local std::size_t allocated_bytes = 0;

// GCC takes a replacement operator delete that frees what the replacement
// operator new took from malloc for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  allocated_bytes += n;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// The library's own nothrow allocations (std::stable_sort's buffer) must come
// from the same pair, or the delete below frees what another new took.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  allocated_bytes += n;
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
  return operator new(n, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace welm {
namespace {

const std::string_view kMalformed = welm::messages::kMalformedRecords;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The arena chunks of a call are counted with what operator new takes.
const ChunkSource kCountedChunks{[](void*, std::size_t bytes) -> void* {
                                   allocated_bytes += bytes;
                                   return std::malloc(bytes);
                                 },
                                 [](void*, void* chunk) { std::free(chunk); }, nullptr};

// A lexed input that owns its texts, in the arena its calls use.
struct Input {
  std::unique_ptr<Arena> arena = std::make_unique<Arena>(Arena::kChunkBytes, &kCountedChunks);
  TokenStream tokens;
};

Input lex_or_fail(std::string_view source) {
  Input in;
  auto lexed = lex(source, *in.arena);
  if (auto* error = error_of(lexed)) {
    ADD_FAILURE() << "does not lex: " << error->message;
  } else {
    in.tokens = std::move(lexed.value());
  }
  return in;
}

// Puts the trees [begin, end) of `in` into `depth` nested invisible groups,
// as macro_rules hands over a fragment (`$t:ty`, `$e:expr`, `$v:vis`)
// forwarded through `depth` macros.
void wrap_in_none(Input& in, std::uint32_t begin, std::uint32_t end, std::uint32_t depth = 1) {
  TokenStream out(*in.arena);
  out.reserve(in.tokens.size() + depth);
  for (std::uint32_t i = 0; i <= in.tokens.size(); ++i) {
    if (i == begin) {
      for (std::uint32_t k = 0; k < depth; ++k) {
        Token g;
        g.kind = TokenKind::Group;
        g.delimiter = Delimiter::None;
        g.origin = SpanOrigin::Input;
        g.end = end + depth;
        out.push_back(g);
      }
    }
    if (i == in.tokens.size()) break;
    Token t = in.tokens[i];
    if (t.kind == TokenKind::Group && t.end > begin) t.end += depth;
    out.push_back(t);
  }
  for (std::uint32_t i = 0; i < out.size(); ++i) out[i].source = i;
  in.tokens = std::move(out);
}

// Group ends after their groups and inside their parents.
::testing::AssertionResult well_nested(const TokenStream& tokens) {
  Arena arena;
  const std::uint32_t bad = first_unnested_group(tokens, arena);
  if (bad != kNoToken) {
    return ::testing::AssertionFailure() << "group " << bad << " ends at " << tokens[bad].end;
  }
  return ::testing::AssertionSuccess();
}

// The C API's output turned back into a token stream, the way the Rust glue
// rebuilds it: copies of input tokens (and verbatim groups, sent without
// their contents) are cloned from `input`, everything else is made from the
// record. Texts point into `out`.
TokenStream rebuild(const welm_output& out, const TokenStream& input, Arena& arena) {
  TokenStream result(arena);
  std::vector<std::pair<std::uint32_t, std::size_t>> open;  // record end, result index
  auto close_until = [&](std::size_t i) {
    while (!open.empty() && open.back().first <= i) {
      result[open.back().second].end = static_cast<std::uint32_t>(result.size());
      open.pop_back();
    }
  };
  for (std::size_t i = 0; i < out.token_count; ++i) {
    close_until(i);
    const welm_token& r = out.tokens[i];
    if (r.kind == WELM_KIND_TEXT) {
      // Lexed as the host side parses it; every token is the library's own.
      auto lexed = lex(std::string_view(out.text + r.text_offset, r.text_len), arena);
      EXPECT_TRUE(lexed.ok()) << "text record does not lex";
      if (auto* tokens = value_of(lexed)) {
        auto base = static_cast<std::uint32_t>(result.size());
        for (Token t : *tokens) {
          if (t.kind == TokenKind::Group) t.end += base;
          t.origin = SpanOrigin::CallSite;
          t.source = kNoToken;
          result.push_back(t);
        }
      }
      continue;
    }
    if (r.origin == WELM_ORIGIN_INPUT &&
        (r.kind != WELM_KIND_GROUP || (r.flags & WELM_FLAG_VERBATIM) != 0)) {
      auto shift = static_cast<std::int64_t>(result.size()) - r.source;
      for (std::uint32_t j = r.source; j < next_tree(input, r.source); ++j) {
        Token t = input[j];
        if (t.kind == TokenKind::Group) t.end = static_cast<std::uint32_t>(t.end + shift);
        t.verbatim = false;
        result.push_back(t);
      }
      continue;
    }
    Token t;
    t.kind = static_cast<TokenKind>(r.kind);
    t.delimiter = static_cast<Delimiter>(r.delimiter);
    t.spacing = static_cast<Spacing>(r.spacing);
    t.is_raw = (r.flags & WELM_FLAG_RAW) != 0;
    t.origin = static_cast<SpanOrigin>(r.origin);
    t.source = r.source;
    t.text = std::string_view(out.text + r.text_offset, r.text_len);
    if (t.kind == TokenKind::Group) open.emplace_back(r.end, result.size());
    result.push_back(t);
  }
  close_until(out.token_count);
  return result;
}

// Token for token: kind, text, delimiter, spacing, raw flag, group end, and
// where the span comes from.
::testing::AssertionResult same_tokens(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) {
    return ::testing::AssertionFailure() << a.size() << " tokens against " << b.size();
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Token& x = a[i];
    const Token& y = b[i];
    const bool leaf_ok = x.kind == y.kind && x.text == y.text && x.origin == y.origin &&
                         x.source == y.source && x.is_raw == y.is_raw;
    const bool punct_ok = x.kind != TokenKind::Punct || x.spacing == y.spacing;
    const bool group_ok =
        x.kind != TokenKind::Group || (x.delimiter == y.delimiter && x.end == y.end);
    if (!leaf_ok || !punct_ok || !group_ok) {
      return ::testing::AssertionFailure()
             << "token " << i << " differs: `" << x.text << "` against `" << y.text << "`";
    }
  }
  return ::testing::AssertionSuccess();
}

struct Outcome {
  ExpandStatus status = ExpandStatus::InternalError;
  std::string message;      // the internal-error message
  std::string error;        // the compile error's message literal
  TokenStream tokens;       // the expansion; texts live in `input`
  std::size_t records = 0;  // records the C API sent back
  Input input;

  bool has_ident(std::string_view name) const {
    for (const Token& t : tokens) {
      if (t.kind == TokenKind::Ident && t.text == name) return true;
    }
    return false;
  }
};

std::uint32_t c_macro(MacroName macro) {
  return macro == MacroName::Welm ? WELM_MACRO_WELM : WELM_MACRO_ZARN;
}

// Runs `macro` on `in` through `expand` and through the C API, and checks
// what must hold for any input: well-nested output, and the same outcome and
// the same tokens, spans included, on both paths.
Outcome run(MacroName macro, Input in, Options options = {}) {
  Outcome o;
  MacroCall call{in.tokens, *in.arena, options};
  Expansion e = expand(macro, call);
  o.status = e.status;
  o.message = e.message;
  EXPECT_TRUE(well_nested(e.tokens));
  if (e.status == ExpandStatus::InternalError) {
    EXPECT_FALSE(e.message.empty());
  } else if (e.status == ExpandStatus::ParseFailed) {
    // `:: core :: compile_error ! { "..." }`
    EXPECT_EQ(e.tokens.size(), 9u);
    if (e.tokens.size() == 9) o.error = std::string(e.tokens[8].text);
  }

  std::string text;
  std::vector<welm_token> records = to_records(in.tokens, text);
  welm_output out;
  expand_item_records(c_macro(macro), options.used_linker ? WELM_OPTION_USED_LINKER : 0,
                      records.data(), records.size(), text.data(), text.size(), &out);
  const int expected_status = e.status == ExpandStatus::Expanded      ? WELM_EXPANDED
                              : e.status == ExpandStatus::ParseFailed ? WELM_PARSE_FAILED
                              : e.status == ExpandStatus::Refused     ? WELM_REFUSED
                                                                      : WELM_INTERNAL_ERROR;
  EXPECT_EQ(out.status, expected_status);
  if (out.status == WELM_INTERNAL_ERROR) {
    EXPECT_EQ(std::string_view(out.text, out.text_len), e.message);
  } else {
    Arena arena;
    TokenStream back = rebuild(out, in.tokens, arena);
    EXPECT_TRUE(well_nested(back));
    EXPECT_TRUE(same_tokens(back, e.tokens)) << "the C API's records do not rebuild the expansion";
  }
  o.records = out.token_count;
  welm_output_free(&out);
  o.tokens = std::move(e.tokens);
  o.input = std::move(in);
  return o;
}

Outcome run(MacroName macro, std::string_view source, Options options = {}) {
  return run(macro, lex_or_fail(source), options);
}

constexpr std::size_t kDeep = 100000;

struct Case {
  const char* what;
  MacroName macro;
  std::string item;
  ExpandStatus status;
  // The compile error's message, for an item that does not parse.
  std::string_view error = "\"nesting too deep\"";
};

TEST(Robustness, DeepNestingIsACleanResultOrError) {
  constexpr auto W = MacroName::Welm;
  constexpr auto Z = MacroName::Zarn;
  constexpr auto Ok = ExpandStatus::Expanded;
  constexpr auto Parse = ExpandStatus::ParseFailed;
  const std::string parens = repeat("(", kDeep) + "1" + repeat(")", kDeep);
  const std::string mixed = repeat("([{", kDeep / 3) + repeat("}])", kDeep / 3);
  const std::string refs = repeat("&", kDeep) + "u8";
  const std::string vecs = repeat("Vec<", kDeep) + "u8" + repeat(">", kDeep);
  const std::string ptrs = repeat("*const ", kDeep) + "u8";
  const std::string slices = repeat("[", kDeep) + "u8" + repeat("]", kDeep);
  const std::string fns = repeat("fn() -> ", kDeep) + "u8";
  const std::string tuples = repeat("(", kDeep) + "u8," + repeat(")", kDeep);
  const std::string paths = repeat("a::<", kDeep) + "u8" + repeat(">", kDeep);
  const std::string dyns = repeat("Box<dyn Fn(", kDeep) + repeat(")>", kDeep);
  const std::string generics = "<T: " + repeat("A<", kDeep) + "u8" + repeat(">", kDeep) + ">";
  const std::string attr = "#[a" + repeat("(", kDeep) + repeat(")", kDeep) + "]";
  const std::string vis = "pub(in " + repeat("a::", kDeep) + "b)";
  const Case cases[] = {
      // Bodies and initial expressions are balanced runs: any depth expands.
      {"body", W, "fn f() { " + parens + " }", Ok},
      {"body", Z, "fn f() { " + parens + " }", Ok},
      {"mixed body", W, "fn f() {" + mixed + "}", Ok},
      {"expression", W, "static X: u8 = " + parens + ";", Ok},
      {"attribute arguments", W, attr + " fn f() {}", Ok},
      {"attribute arguments", Z, attr + " fn f() {}", Ok},
      // Types and paths are parsed: beyond the depth limit, an error.
      {"only groups", W, parens, Parse, "\"expected item\""},
      {"only groups", Z, parens, Parse, "\"expected `fn`\""},
      {"parenthesized type", W, "static X: " + parens + " = 1;", Parse},
      {"references", W, "static X: " + refs + " = 1;", Parse},
      {"references", Z, "fn f(x: " + refs + ") {}", Parse},
      {"generic arguments", W, "static X: " + vecs + " = 1;", Parse},
      {"generic arguments", Z, "fn f() where " + vecs + ": Copy {}", Parse},
      {"pointers", W, "static X: " + ptrs + " = 1;", Parse},
      {"slices", W, "static X: " + slices + " = 1;", Parse},
      {"function pointers", W, "static X: " + fns + " = 1;", Parse},
      {"tuples", Z, "fn f() -> " + tuples + " {}", Parse},
      {"turbofish paths", W, "static X: " + paths + " = 1;", Parse},
      {"trait objects", W, "static X: " + dyns + " = 1;", Parse},
      {"generic parameters", W, "fn f" + generics + "() {}", Parse},
      {"generic parameters", Z, "fn f" + generics + "() {}", Parse},
      // A long path is no nesting: it parses, and the check rejects it.
      {"long visibility path", W, vis + " fn f() {}", ExpandStatus::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " / " + std::string(macro_name_text(c.macro)));
    Outcome o = run(c.macro, c.item);
    EXPECT_EQ(o.status, c.status) << o.message;
    if (c.status == ExpandStatus::ParseFailed) {
      EXPECT_EQ(o.error, c.error);
    }
  }
}

TEST(Robustness, DeepInvisibleGroupsAreACleanResultOrError) {
  // Invisible groups nest in macro_rules expansions, one per fragment
  // forwarded: around the name, the type, the expression.
  struct NoneCase {
    const char* what;
    MacroName macro;
    const char* item;
    std::uint32_t begin, end;  // the trees wrapped, kDeep times
    bool may_expand;
  };
  const NoneCase cases[] = {
      {"name", MacroName::Welm, "fn f() {}", 1, 2, false},
      {"name", MacroName::Zarn, "fn f() {}", 1, 2, false},
      // An invisible group in a type is a `$t:ty` fragment, a type whole.
      {"type", MacroName::Welm, "static X: u8 = 1;", 3, 4, true},
      // Elided lifetimes are written as 'static to some depth, then copied.
      {"type with elided lifetimes", MacroName::Welm, "static X: &[&str] = &[];", 3, 7, true},
      {"expression", MacroName::Welm, "static X: u8 = 1;", 5, 6, true},
      {"whole item", MacroName::Welm, "fn f() {}", 0, 4, false},
      {"body", MacroName::Zarn, "fn f() {}", 3, 4, true},
  };
  for (const NoneCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " / " + std::string(macro_name_text(c.macro)));
    Input in = lex_or_fail(c.item);
    wrap_in_none(in, c.begin, c.end, kDeep);
    ASSERT_TRUE(well_nested(in.tokens));
    Outcome o = run(c.macro, std::move(in));
    if (c.may_expand) {
      EXPECT_TRUE(o.status == ExpandStatus::Expanded || o.status == ExpandStatus::ParseFailed)
          << o.message;
    } else {
      EXPECT_EQ(o.status, ExpandStatus::ParseFailed) << o.message;
    }
  }
}

// An input of size `n`: `n` attributes, comments, statements, or bytes of
// one token.
struct SizedCase {
  const char* what;
  MacroName macro;
  std::string (*item)(std::size_t n);
  std::size_t huge;   // the size that must expand
  std::size_t small;  // the size whose work is compared with twice as much
};

std::string letters(std::size_t n) { return std::string(n, 'a'); }

const SizedCase kSizedCases[] = {
    // Each attribute is a copy of input tokens: copies must not reallocate
    // the output every time (that made these quadratic).
    {"attributes", MacroName::Welm, [](std::size_t n) { return repeat("#[a] ", n) + "fn f() {}"; },
     kDeep, 2000},
    {"attributes", MacroName::Zarn, [](std::size_t n) { return repeat("#[a] ", n) + "fn f() {}"; },
     kDeep, 2000},
    {"attributes", MacroName::Welm,
     [](std::size_t n) { return repeat("#[a] ", n) + "static X: u8 = 1;"; }, kDeep, 2000},
    {"doc comments", MacroName::Welm,
     [](std::size_t n) { return repeat("/// d\n", n) + "static X: u8 = 1;"; }, kDeep, 2000},
    {"body statements", MacroName::Welm,
     [](std::size_t n) { return "fn f() {" + repeat(" x += 1;", n) + " }"; }, (10 << 20) / 8,
     20000},
    {"body statements", MacroName::Zarn,
     [](std::size_t n) { return "fn f() {" + repeat(" x += 1;", n) + " }"; }, (10 << 20) / 8,
     20000},
    {"identifier bytes", MacroName::Welm,
     [](std::size_t n) { return "fn " + letters(n) + "() {}"; }, 1 << 20, 1 << 16},
    {"raw identifier bytes", MacroName::Zarn,
     [](std::size_t n) { return "fn r#" + letters(n) + "() {}"; }, 1 << 20, 1 << 16},
    {"identifier bytes", MacroName::Welm,
     [](std::size_t n) { return "static " + letters(n) + ": u8 = 1;"; }, 1 << 20, 1 << 16},
    {"string bytes", MacroName::Welm,
     [](std::size_t n) { return "static X: &str = \"" + letters(n) + "\";"; }, 1 << 20, 1 << 16},
    {"raw string bytes", MacroName::Welm,
     [](std::size_t n) { return "static X: &str = r##\"" + letters(n) + "\"##;"; }, 1 << 20,
     1 << 16},
    {"number digits", MacroName::Welm,
     [](std::size_t n) { return "static X: u8 = 0" + std::string(n, '0') + ";"; }, 1 << 20,
     1 << 16},
    {"doc comment bytes", MacroName::Zarn,
     [](std::size_t n) { return "/// " + letters(n) + "\nfn f() {}"; }, 1 << 20, 1 << 16},
    {"ABI bytes", MacroName::Welm,
     [](std::size_t n) { return "extern \"" + letters(n) + "\" fn f() {}"; }, 1 << 20, 1 << 16},
};

TEST(Robustness, HugeInputsExpand) {
  for (const SizedCase& c : kSizedCases) {
    SCOPED_TRACE(std::to_string(c.huge) + " " + c.what + " / " +
                 std::string(macro_name_text(c.macro)));
    const std::string item = c.item(c.huge);
    Outcome o = run(c.macro, item);
    EXPECT_EQ(o.status, ExpandStatus::Expanded) << o.message;
  }
  // The derived names keep the whole identifier.
  const std::string ident = letters(1 << 20);
  EXPECT_TRUE(
      run(MacroName::Welm, "fn " + ident + "() {}").has_ident(ident + "___rust_welm___welm"));
}

TEST(Robustness, WorkGrowsLinearlyWithInputSize) {
  // Twice the input costs about twice the work, measured as the bytes the
  // expansion and its C records allocate, and twice the output at most: a
  // copy that reallocates or rescans what it has written grows fourfold.
  struct Work {
    std::size_t allocated, tokens;
  };
  auto measure = [](const SizedCase& c, std::size_t n) {
    const std::string item = c.item(n);
    Input in = lex_or_fail(item);
    std::size_t before = allocated_bytes;
    Outcome o = run(c.macro, std::move(in));
    Work w{allocated_bytes - before, o.tokens.size()};
    EXPECT_EQ(o.status, ExpandStatus::Expanded) << o.message;
    return w;
  };
  for (const SizedCase& c : kSizedCases) {
    SCOPED_TRACE(std::string(c.what) + " / " + std::string(macro_name_text(c.macro)));
    Work once = measure(c, c.small);
    Work twice = measure(c, 2 * c.small);
    EXPECT_LE(twice.allocated, 3 * once.allocated) << once.allocated << " bytes for " << c.small;
    EXPECT_LE(twice.tokens, 2 * once.tokens) << once.tokens << " tokens for " << c.small;
  }
}

TEST(Robustness, ABodyCostsTheCBoundaryOneRecordWhateverItsSize) {
  // The body is an unchanged copy: it goes back as one verbatim record.
  const std::string big = "fn f() {" + repeat(" x += 1;", 100000) + " }";
  for (MacroName macro : {MacroName::Welm, MacroName::Zarn}) {
    Outcome small = run(macro, "fn f() { x }");
    Outcome large = run(macro, big);
    ASSERT_EQ(small.status, ExpandStatus::Expanded);
    ASSERT_EQ(large.status, ExpandStatus::Expanded);
    EXPECT_EQ(small.records, large.records) << macro_name_text(macro);
  }
}

TEST(Robustness, PrintedSourceGrowsLinearlyWithNesting) {
  // welm-expand prints expansions with render_source, indenting each line by
  // its depth: unbounded, nested braces made the text quadratic in size.
  for (const char* pair : {"{}", "[]", "()"}) {
    SCOPED_TRACE(pair);
    constexpr std::size_t kDepth = 3000;
    Input in = lex_or_fail(repeat(std::string_view(pair, 1), kDepth) +
                           repeat(std::string_view(pair + 1, 1), kDepth));
    EXPECT_LT(render_source(in.tokens).size(), 256 * in.tokens.size());
  }
}

// --- the C API ------------------------------------------------------------------

// Every token kind through the C API: the printed-back input tokens come
// back as copies of themselves (same kind, delimiter, spacing, raw flag), the
// rest is written at the call site, and the records rebuild the expansion
// exactly (checked by run()).
TEST(CApi, EveryTokenKindRoundTrips) {
  // An initial expression is a balanced run: every kind of token may stand
  // at its top level, where each one is sent as a record of its own.
  const std::string expr =
      "\"s\\n\" + r\"raw\" + r#\"raw\"# + b\"b\" + br\"rb\" + c\"c\" + cr#\"c\"# + 'c' + "
      "'\\u{1F600}' "
      "+ b'\\n' + 1u8 + 0x1F_u32 + 1.5e3f64 + 2. + 1e10 + 'a + ñame + r#match + r#ñ + _ + self "
      "&& a || b <<= c ..= d -> e => f :: g # h $ i ? ~ @ (p) [q] {r}";
  struct RoundTrip {
    const char* what;
    MacroName macro;
    std::string item;
    // Trees to put into an invisible group, as macro_rules does; begin ==
    // end for none.
    std::uint32_t none_begin, none_end;
  };
  const RoundTrip cases[] = {
      {"expression", MacroName::Welm,
       "/// outer doc\n#[doc = \"x\"] static r#X: &'a ñ::r#u8 = " + expr + ";", 0, 0},
      // `static X: $t:ty = $e:expr;` with the type and part of the expression
      // in invisible groups.
      {"invisible groups", MacroName::Welm, "static X: &'static str = a + b + " + expr + ";", 3, 7},
      {"invisible expression", MacroName::Welm, "static X: u8 = a + " + expr + ";", 5, 6},
      // `$v:vis` with no visibility: an empty invisible group.
      {"empty visibility", MacroName::Welm, "#[inline] fn ñame() { 'a: loop { break 'a; } }", 3, 3},
      {"function", MacroName::Zarn, "/** block doc */ unsafe extern \"C\" fn r#ñ() { //! inner\n }",
       0, 0},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    auto make = [&] {
      Input in = lex_or_fail(c.item);
      if (c.none_begin != 0 || c.none_end != 0) wrap_in_none(in, c.none_begin, c.none_end);
      return in;
    };
    ASSERT_EQ(run(c.macro, make()).status, ExpandStatus::Expanded);
    Input in = make();

    std::string text;
    std::vector<welm_token> records = to_records(in.tokens, text);
    welm_output out;
    expand_item_records(c_macro(c.macro), 0, records.data(), records.size(), text.data(),
                        text.size(), &out);
    ASSERT_EQ(out.status, WELM_EXPANDED);
    std::set<std::uint32_t> printed_back;
    bool wrote_none_group = false;
    for (std::size_t i = 0; i < out.token_count; ++i) {
      const welm_token& r = out.tokens[i];
      if (r.origin == WELM_ORIGIN_CALL_SITE) {
        // Written by the library: a complete token of its own.
        if (r.kind != WELM_KIND_GROUP) {
          EXPECT_GT(r.text_len, 0u) << i;
        }
        continue;
      }
      ASSERT_LT(r.source, in.tokens.size());
      if (r.origin != WELM_ORIGIN_INPUT) continue;
      const Token& t = in.tokens[r.source];
      printed_back.insert(r.source);
      EXPECT_EQ(r.kind, static_cast<std::uint8_t>(t.kind)) << i;
      EXPECT_EQ((r.flags & WELM_FLAG_RAW) != 0, t.is_raw) << i;
      if (t.kind == TokenKind::Punct) {
        EXPECT_EQ(r.spacing, static_cast<std::uint8_t>(t.spacing)) << i;
      }
      if (t.kind == TokenKind::Group) {
        EXPECT_EQ(r.delimiter, static_cast<std::uint8_t>(t.delimiter)) << i;
        EXPECT_NE(r.flags & WELM_FLAG_VERBATIM, 0) << i;
        wrote_none_group |= t.delimiter == Delimiter::None;
      }
    }
    welm_output_free(&out);
    // Every top-level input tree comes back as a copy of itself, but for
    // what the expansion writes anew: the item's keywords, the first `:`,
    // `=` and parameter list, the last `;`, and an empty visibility.
    bool seen_colon = false, seen_eq = false, seen_params = false;
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < in.tokens.size(); i = next_tree(in.tokens, i)) last = i;
    for (std::uint32_t i = 0; i < in.tokens.size(); i = next_tree(in.tokens, i)) {
      const Token& t = in.tokens[i];
      auto first = [&](bool& seen, bool is) { return is && !std::exchange(seen, true); };
      const bool rewritten =
          (t.kind == TokenKind::Ident && !t.is_raw &&
           (t.text == "static" || t.text == "fn" || t.text == "unsafe" || t.text == "extern")) ||
          (t.kind == TokenKind::Literal && t.text == "\"C\"") ||
          first(seen_colon, t.kind == TokenKind::Punct && t.text == ":") ||
          first(seen_eq, t.kind == TokenKind::Punct && t.text == "=") ||
          first(seen_params, t.kind == TokenKind::Group && t.delimiter == Delimiter::Parenthesis) ||
          (i == last && t.kind == TokenKind::Punct && t.text == ";") ||
          (t.kind == TokenKind::Group && t.delimiter == Delimiter::None && t.end == i + 1);
      if (!rewritten) {
        EXPECT_TRUE(printed_back.count(i)) << "token " << i << " `" << t.text << "`";
      }
    }
    if (c.none_end > c.none_begin) {
      EXPECT_TRUE(wrote_none_group);
    }
  }
}

TEST(CApi, MalformedRecordsAreRejected) {
  // `fn f((x)) {}`: fn f ( ( x ) ) { }, the records 0..6.
  Input in = lex_or_fail("fn f((x)) {}");
  ASSERT_EQ(in.tokens.size(), 6u);
  std::string text;
  const std::vector<welm_token> base = to_records(in.tokens, text);
  const auto n = static_cast<std::uint32_t>(base.size());
  const auto tlen = static_cast<std::uint32_t>(text.size());
  struct Damage {
    const char* what;
    std::uint32_t index;
    void (*apply)(welm_token&, std::uint32_t n, std::uint32_t text_len);
  };
  const Damage cases[] = {
      {"kind out of range: the output-only text kind", 0,
       [](welm_token& r, std::uint32_t, std::uint32_t) { r.kind = WELM_KIND_TEXT; }},
      {"kind far out of range", 1,
       [](welm_token& r, std::uint32_t, std::uint32_t) { r.kind = 0xff; }},
      {"delimiter out of range", 2,
       [](welm_token& r, std::uint32_t, std::uint32_t) { r.delimiter = WELM_DELIMITER_NONE + 1; }},
      {"delimiter on a leaf", 0,
       [](welm_token& r, std::uint32_t, std::uint32_t) { r.delimiter = 0xff; }},
      {"spacing out of range", 0,
       [](welm_token& r, std::uint32_t, std::uint32_t) { r.spacing = WELM_SPACING_JOINT + 1; }},
      {"text past the buffer", 1,
       [](welm_token& r, std::uint32_t, std::uint32_t t) {
         r.text_offset = t + 1;
         r.text_len = 0;
       }},
      {"text running past the buffer", 1,
       [](welm_token& r, std::uint32_t, std::uint32_t t) {
         r.text_offset = t - 1;
         r.text_len = 2;
       }},
      {"text length wrapping around", 1,
       [](welm_token& r, std::uint32_t, std::uint32_t) {
         r.text_offset = 1;
         r.text_len = UINT32_MAX;
       }},
      {"group ending at itself", 2, [](welm_token& r, std::uint32_t, std::uint32_t) { r.end = 2; }},
      {"group ending before itself", 5,
       [](welm_token& r, std::uint32_t, std::uint32_t) { r.end = 0; }},
      {"group ending past the stream", 5,
       [](welm_token& r, std::uint32_t n, std::uint32_t) { r.end = n + 1; }},
      {"group ending far past the stream", 5,
       [](welm_token& r, std::uint32_t, std::uint32_t) { r.end = UINT32_MAX; }},
      {"inner group ending past its parent", 3,
       [](welm_token& r, std::uint32_t, std::uint32_t) { r.end = 6; }},
      {"leaf made a group", 0,
       [](welm_token& r, std::uint32_t, std::uint32_t) {
         r.kind = WELM_KIND_GROUP;
         r.end = 0;
       }},
  };
  auto expect_rejected = [](const std::vector<welm_token>& records, const std::string& text,
                            std::uint32_t macro) {
    welm_output out;
    expand_item_records(macro, 0, records.data(), records.size(), text.data(), text.size(), &out);
    EXPECT_EQ(out.status, WELM_INTERNAL_ERROR);
    EXPECT_EQ(std::string_view(out.text, out.text_len), kMalformed);
    EXPECT_EQ(out.token_count, 0u);
    welm_output_free(&out);
    EXPECT_EQ(out.owner, nullptr);
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<welm_token> records = base;
    c.apply(records[c.index], n, tlen);
    for (std::uint32_t macro : {WELM_MACRO_WELM, WELM_MACRO_ZARN})
      expect_rejected(records, text, macro);
  }
  {
    SCOPED_TRACE("unknown macro");
    expect_rejected(base, text, WELM_MACRO_ZARN + 1);
    expect_rejected(base, text, UINT32_MAX);
  }
  {
    // More records than 32-bit token indices can name: refused before any
    // record is read.
    SCOPED_TRACE("too many records");
    welm_output out;
    expand_item_records(WELM_MACRO_WELM, 0, base.data(), std::size_t{UINT32_MAX}, text.data(),
                        text.size(), &out);
    EXPECT_EQ(std::string_view(out.text, out.text_len), kMalformed);
    welm_output_free(&out);
  }
  {
    // The item's records end inside a group, or past the records.
    SCOPED_TRACE("item count");
    for (std::size_t item_count : {std::size_t{3}, std::size_t{n} + 1}) {
      welm_output out;
      welm_expand_with_arguments(WELM_MACRO_WELM, 0, base.data(), base.size(), item_count,
                                 text.data(), text.size(), &out);
      EXPECT_EQ(std::string_view(out.text, out.text_len), kMalformed);
      welm_output_free(&out);
    }
  }
  // The edges themselves are well formed: an inner group ending with its
  // parent (as in the base already), an empty text at the buffer's end, a
  // group holding the rest of the stream, no records at all.
  std::vector<welm_token> edge = base;
  edge[5].text_offset = tlen;
  edge[5].text_len = 0;
  std::vector<welm_token> last_group = base;
  last_group[2].end = n;
  last_group[3].end = n;
  for (const std::vector<welm_token>& records :
       {base, edge, last_group, std::vector<welm_token>{}}) {
    welm_output out;
    expand_item_records(WELM_MACRO_ZARN, 0, records.data(), records.size(), text.data(),
                        text.size(), &out);
    EXPECT_NE(std::string_view(out.text, out.text_len), kMalformed);
    welm_output_free(&out);
  }
}

// The arguments follow the item's records and keep their indices: a
// refused priority is reported at the value's own record.
TEST(CApi, ArgumentsFollowTheItem) {
  Input item = lex_or_fail("fn f() {}");
  Input arguments = lex_or_fail("priority = (7)");
  std::string text;
  std::vector<welm_token> records = to_records(item.tokens, text);
  std::string arguments_text;
  std::vector<welm_token> tail = to_records(arguments.tokens, arguments_text);
  const auto item_count = static_cast<std::uint32_t>(records.size());
  for (welm_token& r : tail) {
    r.text_offset += static_cast<std::uint32_t>(text.size());
    if (r.kind == WELM_KIND_GROUP) r.end += item_count;
  }
  text += arguments_text;
  records.insert(records.end(), tail.begin(), tail.end());
  welm_output out;
  welm_expand_with_arguments(WELM_MACRO_WELM, 0, records.data(), records.size(), item_count,
                             text.data(), text.size(), &out);
  ASSERT_EQ(out.status, WELM_EXPANDED);
  ASSERT_GT(out.token_count, 0u);
  // `::core::compile_error!` at the group `(7)`, record 2 of the arguments.
  EXPECT_EQ(out.tokens[0].origin, WELM_ORIGIN_INPUT_AT_CALL_SITE);
  EXPECT_EQ(out.tokens[0].source, item_count + 2);
  welm_output_free(&out);
}

}  // namespace
}  // namespace welm
