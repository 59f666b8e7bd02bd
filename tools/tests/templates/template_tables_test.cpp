// The template generator: what a template's tokens become once filled
// (spacing as written, call-site origins, holes that keep their own), and
// the templates it refuses.
#include "templates/template_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "output/pieces.h"
#include "tests/case_tables.h"
#include "text/render.h"
#include "text/test_lexed.h"

namespace welm {
namespace {

using templates::ParsedTemplate;
using templates::TemplateFile;

// The template `name` of `file`, filled: every hole with `fill(hole name)`.
template <typename Fill>
TokenStream fill(const ParsedTemplate& t, Arena& arena, Fill&& fill) {
  Pieces p(arena);
  std::vector<Piece> holes;
  for (const std::string& hole : t.holes) holes.push_back(fill(p, hole));
  TokenStream out(arena);
  TokenBuilder b(out);
  p.emit(b, t.tokens, holes.data());
  return out;
}

TEST(Templates, FilledTokensKeepTheirSpacingAndOrigins) {
  TemplateFile file;
  std::string error;
  ASSERT_TRUE(templates::parse_templates(
      "A note on the file.\n"
      "// === t\n"
      "#[inline] fn #name(x: &#ty) -> ::a::B<#ty> { & * #body; x => y }\n",
      "t.rs.in", file, error))
      << error;
  ASSERT_EQ(file.templates.size(), 1u);
  const ParsedTemplate& t = file.templates[0];
  // Numbered by first use; `#[` is an attribute, not a hole.
  EXPECT_EQ(t.holes, (std::vector<std::string>{"name", "ty", "body"}));

  auto input = testing::lexed("u8");
  Arena arena;
  TokenStream out = fill(t, arena, [&](Pieces& p, const std::string& hole) {
    if (hole == "name") return p.write([](TokenBuilder& b) { b.ident("f"); });
    if (hole == "ty") return p.copy(input->tokens, TokenRange{0, 1});
    return Piece::empty();
  });
  // `&` before a hole is alone, though the lexer saw it joint with `#`;
  // `::`, `->`, `=>` stay joint; `& *` written apart stays apart; the copied
  // type keeps its input origin wherever it stands.
  EXPECT_EQ(render_token_lines(out),
            "punct # alone call_site\n"
            "open [ call_site\n"
            "ident inline call_site\n"
            "close ]\n"
            "ident fn call_site\n"
            "ident f call_site\n"
            "open ( call_site\n"
            "ident x call_site\n"
            "punct : alone call_site\n"
            "punct & alone call_site\n"
            "ident u8 input:0\n"
            "close )\n"
            "punct - joint call_site\n"
            "punct > alone call_site\n"
            "punct : joint call_site\n"
            "punct : alone call_site\n"
            "ident a call_site\n"
            "punct : joint call_site\n"
            "punct : alone call_site\n"
            "ident B call_site\n"
            "punct < alone call_site\n"
            "ident u8 input:0\n"
            "punct > alone call_site\n"
            "open { call_site\n"
            "punct & alone call_site\n"
            "punct * alone call_site\n"
            "punct ; alone call_site\n"
            "ident x call_site\n"
            "punct = joint call_site\n"
            "punct > alone call_site\n"
            "ident y call_site\n"
            "close }\n");
}

TEST(Templates, HolesFillGroupsOfAnySizeAndNestedTemplates) {
  TemplateFile file;
  std::string error;
  ASSERT_TRUE(
      templates::parse_templates("// === outer\n[#inner] #inner\n"
                                 "// === inner\n(#x)\n",
                                 "t.rs.in", file, error))
      << error;
  const ParsedTemplate& outer = file.templates[0];
  const ParsedTemplate& inner = file.templates[1];
  Arena arena;
  Pieces p(arena);
  Piece x = p.write([](TokenBuilder& b) {
    b.group(Delimiter::Brace, [&] { b.ident("a"); });
    b.ident("b");
  });
  // The inner template filled to fill a hole of the outer one, twice: group
  // ends are set wherever its tokens land.
  Piece filled = p.fill(inner.tokens, Span<const Piece>(&x, 1));
  TokenStream out(arena);
  TokenBuilder b(out);
  p.emit(b, outer.tokens, &filled);
  // [ ( { a } b ) ] ( { a } b ): every group ends where its tokens do.
  ASSERT_EQ(out.size(), 9u);
  const std::uint32_t ends[] = {5, 5, 4, 0, 0, 9, 8, 0, 0};
  for (std::uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(out[i].kind == TokenKind::Group ? out[i].end : 0, ends[i]) << "token " << i;
  }
}

// `#first x #second`, as the generator writes a template.
struct TwoHoles {
  enum Hole : std::uint8_t { first, second, kHoles };
  static constexpr TemplateToken kTokens[] = {
      template_token(TemplateOp::Hole, 0),
      template_token(TemplateOp::Ident, 0, "x"),
      template_token(TemplateOp::Hole, 1),
  };
};

// A hole starts unset; writing out a template with one, however deep (in a
// sequence, in a template filled into a hole), is no output, while an empty
// piece is an empty hole.
TEST(Templates, WrittenOutOnlyWhenEveryHoleHasAValue) {
  Arena arena;
  Pieces p(arena);
  const Piece a = p.write([](TokenBuilder& b) { b.ident("a"); });
  const Piece unset_part[] = {a, Piece{}};
  Holes<TwoHoles> inner;
  inner[TwoHoles::first] = a;
  const struct {
    const char* what;
    Piece second;
    const char* source;  // empty: not complete
  } cases[] = {
      {"a value", a, "a x a\n"},
      {"the empty piece", Piece::empty(), "a x\n"},
      {"unset", Piece{}, ""},
      {"a sequence with an unset part", p.sequence(unset_part), ""},
      {"a template with an unset hole", p.fill(inner), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Holes<TwoHoles> h;
    h[TwoHoles::first] = a;
    h[TwoHoles::second] = c.second;
    Written out = p.write_out(h);
    EXPECT_EQ(out.complete, *c.source != '\0');
    EXPECT_EQ(render_source(out.tokens), c.source);
  }
}

TEST(Templates, MalformedTemplatesAreRefusedWithWhereAndWhy) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {.source = "fn f() {}\n",
       .error = "t.rs.in: no template (a template opens with `// === name`)"},
      {.source = "// === Bad\nx\n", .error = "t.rs.in, template Bad: a template name is"},
      {.source = "// === t\n#Ty\n",
       .error = "t.rs.in, template t: a hole's name is lower-case letters, digits and `_`: #Ty"},
      {.source = "// === t\n\n", .error = "t.rs.in, template t: the template is empty"},
      {.source = "// === t\nx\n// === t\ny\n", .error = "t.rs.in: two templates named t"},
      {.source = "x\n// === t\na\n\"open\n", .error = "(line 1 is line 3 of the file)"},
      {.source = "// === t\n((((((((((((((((((((((((((((((((()))))))))))))))))))))))))))))))))\n",
       .error = "t.rs.in, template t: groups nest deeper than 32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TemplateFile file;
    std::string error;
    EXPECT_FALSE(templates::parse_templates(c.source, "t.rs.in", file, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace welm
