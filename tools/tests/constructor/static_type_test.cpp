// Tests for the static type writer and the expression writer: what they do
// with lifetimes, bounds and operands that arrive in invisible groups.
#include "constructor/static_type.h"

#include <gtest/gtest.h>

#include <string>

#include "constructor/expression.h"
#include "tests/case_tables.h"
#include "text/test_lexed.h"

namespace welm {
namespace {

// Tokens as compact text: a blank after each but a lifetime's `'`,
// invisible groups as « ».
void append_compact(const TokenStream& s, std::uint32_t begin, std::uint32_t end,
                    std::string& out) {
  static constexpr const char* kOpen[] = {"(", "{", "[", "«"};
  static constexpr const char* kClose[] = {")", "}", "]", "»"};
  for (std::uint32_t i = begin; i < end; i = next_tree(s, i)) {
    const Token& t = s[i];
    if (t.kind == TokenKind::Group) {
      out += kOpen[static_cast<int>(t.delimiter)];
      append_compact(s, i + 1, t.end, out);
      if (!out.empty() && out.back() == ' ') out.pop_back();
      out += kClose[static_cast<int>(t.delimiter)];
      out += ' ';
      continue;
    }
    if (t.kind == TokenKind::Ident && t.is_raw) out += "r#";
    out += t.text;
    if (!(t.kind == TokenKind::Punct && t.text == "'")) out += ' ';
  }
}

std::string compact(const TokenStream& s) {
  std::string out;
  append_compact(s, 0, static_cast<std::uint32_t>(s.size()), out);
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct TypeCase {
  const char* type;
  const char* written;  // as `write` appends it
};

TEST(StaticType, LifetimesBoundsAndInvisibleGroups) {
  const TypeCase cases[] = {
      // A lifetime as a token or in a fragment, at any depth, is kept.
      {.type = "&'a str", .written = "& 'a str"},
      {.type = "& «'a» str", .written = "& «'a» str"},
      {.type = "& ««'a»» str", .written = "& ««'a»» str"},
      {.type = "«& «'a» u8»", .written = "«& «'a» u8»"},
      // Elided lifetimes, and `'_` in a fragment, become 'static.
      {.type = "&str", .written = "& 'static str"},
      {.type = "&&str", .written = "& 'static & 'static str"},
      {.type = "& «'_» str", .written = "& «'static» str"},
      {.type = "«& «'_» u8»", .written = "«& «'static» u8»"},
      {.type = "Option<& «'_» «u8»>", .written = "Option < & «'static» «u8» >"},
      {.type = "«&[&str]»", .written = "«& 'static [& 'static str]»"},
      // `mut` in a fragment after `&`: the lifetime goes before it.
      {.type = "& «mut» u8", .written = "& 'static «mut» u8"},
      {.type = "& «» 'a str", .written = "& «» 'a str"},
      // After `mut`, `const`, `dyn` or `impl` a parenthesis group is a type,
      // not a signature.
      {.type = "&mut (&str, u8)", .written = "& 'static mut (& 'static str , u8)"},
      {.type = "Box<dyn (Fn(&u8))>", .written = "Box < dyn (Fn (& u8)) >"},
      {.type = "fn(&str) -> &str", .written = "fn (& str) - > & str"},
      {.type = "text!(&str)", .written = "text ! (& str)"},
      {.type = "Vec<text![&str]>", .written = "Vec < text ! [& str] >"},
      // A type with `+` bounds in a fragment after `&`, `&'a`, `mut` or
      // `const` is parenthesised, once however deep (the innermost group
      // that holds the bounds); elsewhere it is not.
      {.type = "& «dyn A + Sync»", .written = "& 'static («dyn A + Sync»)"},
      {.type = "&'a «dyn A + Sync + 'a»", .written = "& 'a («dyn A + Sync + 'a»)"},
      {.type = "& «'a» «dyn A + Sync»", .written = "& «'a» («dyn A + Sync»)"},
      {.type = "& ««dyn A + Sync»»", .written = "& 'static «(«dyn A + Sync»)»"},
      {.type = "& «mut» «A + Sync»", .written = "& 'static «mut» («A + Sync»)"},
      {.type = "*const «dyn A + B»", .written = "* const («dyn A + B»)"},
      {.type = "«& «dyn A + Sync»»", .written = "«& 'static («dyn A + Sync»)»"},
      {.type = "& «dyn Fn() -> u8 + Send»", .written = "& 'static («dyn Fn () - > u8 + Send»)"},
      {.type = "& «Box<dyn A + Sync>»", .written = "& 'static «Box < dyn A + Sync >»"},
      {.type = "Box<«dyn A + Sync»>", .written = "Box < «dyn A + Sync» >"},
      {.type = "(& «dyn A + Sync», u8)", .written = "(& 'static («dyn A + Sync») , u8)"},
      // Bounds at the type's own top level, also in a fragment, need no
      // parentheses.
      {.type = "dyn A + Sync", .written = "dyn A + Sync"},
      {.type = "«dyn A + Sync»", .written = "«dyn A + Sync»"},
      {.type = "««A + Sync»»", .written = "««A + Sync»»"},
      {.type = "«&'static (dyn A + Sync)»", .written = "«& 'static (dyn A + Sync)»"},
      {.type = "Box<dyn A + Sync>", .written = "Box < dyn A + Sync >"},
      // An array's length is an expression: its operands stay operands.
      {.type = "[&str; «1 + 2» * 2]", .written = "[& 'static str ; («1 + 2») * 2]"},
      {.type = "[u8; «1 + 2» * 2]", .written = "[u8 ; «1 + 2» * 2]"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.type);
    auto src = testing::lexed(c.type);
    const TokenStream& s = src->tokens;
    Arena arena;
    StaticType type(s, TokenRange{0, static_cast<std::uint32_t>(s.size())}, arena);
    TokenStream written(arena);
    TokenBuilder w(written);
    type.write(w);
    EXPECT_EQ(compact(written), c.written);
  }
}

TEST(Expression, InvisibleOperandsKeepTheirGrouping) {
  const std::pair<const char*, const char*> cases[] = {
      {"«1 + 2» * 2", "(«1 + 2») * 2"},
      {"«1 + 2»", "«1 + 2»"},
      {"««1 + 2»»", "««1 + 2»»"},
      {"««1 + 2»» * 2", "(««1 + 2»») * 2"},
      {"««1 + 2» * 2» * 10", "(«(«1 + 2») * 2») * 10"},
      {"«x» * 2", "«x» * 2"},
      {"«-1» . abs ()", "(«- 1») . abs ()"},
      {"«» + 1", "«» + 1"},
      // Delimited groups are copied whole, fragments and all.
      {"f(«1 + 2» * 2)", "f («1 + 2» * 2)"},
  };
  for (const auto& [expr, expected] : cases) {
    SCOPED_TRACE(expr);
    auto src = testing::lexed(expr);
    const TokenStream& s = src->tokens;
    Arena arena;
    TokenStream out(arena);
    TokenBuilder b(out);
    write_expression(b, s, TokenRange{0, static_cast<std::uint32_t>(s.size())}, arena);
    EXPECT_EQ(compact(out), expected);
  }
}

}  // namespace
}  // namespace welm
