// The golden expansions (tools/tests/testdata/golden/*.txt, in the format
// golden/golden_format.h describes): every case expanded and compared token
// for token, the shared blocks against the code that writes them, and a check
// that the comparison misses no field of a token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "blocks/constructor_sections.h"
#include "blocks/priority_sections.h"
#include "blocks/retention.h"
#include "blocks/target_guard.h"
#include "blocks/targets.h"
#include "blocks/text_sections.h"
#include "blocks/wasm.h"
#include "driver/expand.h"
#include "golden/golden_format.h"
#include "output/token_builder.h"
#include "text/lexer.h"

namespace welm {
namespace {

using namespace golden;

// The root comes from a macro that the build has to define, as nothing here falls back to a
// default.
std::string golden_dir() { return std::string(WELM_SOURCE_DIR) + "/tools/tests/testdata/golden"; }

// A shared block: its name, whether it stands inside a line, and its writer.
struct BlockWriter {
  // Also the heading of the block's section in the shared file and, between « and », its
  // placeholder in the golden texts, so a new name here means new text there.
  std::string_view name;
  bool inside_line;
  Piece (*write)(Pieces&);
};

// One row for each shared block, in the order an update run writes them to the shared file. A
// section with no row here is dropped from the file by such a run.
constexpr BlockWriter kBlockWriters[] = {
    {"guard welm", false, [](Pieces& p) { return unsupported_target_guard(p, MacroName::Welm); }},
    {"guard zarn", false, [](Pieces& p) { return unsupported_target_guard(p, MacroName::Zarn); }},
    {"sections", false, constructor_section_attributes},
    {"used", false, plain_retention},
    {"used linker", false, [](Pieces& p) { return function_retention(p, Options{true}); }},
    {"text startup", false, startup_text_section},
    {"text exit", false, exit_text_section},
    {"apple", true, [](Pieces& p) { return condition(p, kUnorderedTargets); }},
    {"sections 200", false,
     [](Pieces& p) {
       // The section names must outlive the comparison.
       static Arena arena;
       return priority_section_attributes(p, arena, 200);
     }},
    {"apple refusal welm", false,
     [](Pieces& p) { return apple_priority_refusal(p, MacroName::Welm); }},
    {"apple refusal zarn", false,
     [](Pieces& p) { return apple_priority_refusal(p, MacroName::Zarn); }},
    {"wasm", true, [](Pieces& p) { return condition(p, kEveryExportTargets); }},
    {"wasm once", false, wasm_once_guard},
    {"wasm refusal zarn", false, wasm_zarn_refusal},
};

// Writes the block as a piece, then emits that piece into a stream of its own. Both use the
// caller's arena, which therefore has to outlive the returned tokens.
TokenStream block_tokens(const BlockWriter& w, Arena& arena) {
  Pieces p(arena);
  Piece block = w.write(p);
  TokenStream out(arena);
  TokenBuilder b(out);
  p.emit(b, block);
  return out;
}

std::vector<BlockPlaceholder> placeholders() {
  std::vector<BlockPlaceholder> out;
  for (const BlockWriter& w : kBlockWriters) out.push_back({w.name, w.inside_line});
  return out;
}

// --- the cases ----------------------------------------------------------------------

struct CaseRun {
  MacroName macro = MacroName::Welm;
  Options options;
  // The attribute's arguments, `welm(priority = 200): ...`.
  std::string_view arguments;
  bool ok = false;  // the name line reads
};

// Splits a case name at its first colon into heading and free text. For `welm(priority = 200): x`
// the closing parenthesis is at 19, so the arguments are the 14 characters from 5, and erasing 16
// characters from 4 leaves `welm`. The arguments are a view into name, which must outlive the
// result.
CaseRun read_case_name(std::string_view name) {
  CaseRun c;
  std::string heading(name.substr(0, name.find(':')));
  c.ok = name.find(':') != std::string_view::npos;
  std::size_t close = heading.rfind(')');
  // Both macro names are four letters long, so an opening parenthesis right after one is at index
  // 4; the size test keeps that index in range. The search for the closing one runs from the end,
  // so parentheses within the arguments stay part of them.
  if (heading.size() > 4 && heading[4] == '(' && close != std::string::npos) {
    c.arguments = name.substr(5, close - 5);
    heading.erase(4, close - 3);
  }
  if (heading == "welm" || heading == "welm used_linker") {
    c.macro = MacroName::Welm;
  } else if (heading == "zarn" || heading == "zarn used_linker") {
    c.macro = MacroName::Zarn;
  } else {
    // An unknown heading leaves macro at its default, so a caller has to look at ok before it uses
    // the rest.
    c.ok = false;
  }
  c.options.used_linker = heading.find("used_linker") != std::string_view::npos;
  return c;
}

SharedBlocks read_shared_blocks() {
  SharedBlocks shared;
  for (const Section& s :
       read_sections(read_file(golden_dir() + "/" + std::string(kSharedFile))).sections) {
    shared.blocks.emplace_back(s.name, join_lines(s.lines, 0, s.lines.size()));
  }
  return shared;
}

// Being set is enough: the variable counts even when its value is empty or 0.
bool updating() { return std::getenv("WELM_UPDATE_GOLDEN") != nullptr; }

// Writes each block afresh and compares it with its section in the shared file token by token; the
// text difference is there for the failure message. In an update run the same loop gathers the new
// file instead, under the old notes.
TEST(Golden, SharedBlocksMatchTheirWriters) {
  std::string path = golden_dir() + "/" + std::string(kSharedFile);
  SectionFile file = read_sections(read_file(path));
  SharedBlocks shared = read_shared_blocks();
  std::string rewritten = file.notes;
  for (const BlockWriter& w : kBlockWriters) {
    SCOPED_TRACE(std::string(w.name));
    Arena arena;
    TokenStream actual = block_tokens(w, arena);
    Arena expected_arena;
    std::string text, error;
    ASSERT_TRUE(write_marked(actual, {}, text, error)) << error;
    rewritten += "=== " + std::string(w.name) + "\n" + text + "\n";
    if (updating()) continue;
    const std::string* block = shared.find(w.name);
    ASSERT_NE(block, nullptr) << "shared_blocks.txt has no block «" << w.name << "»";
    TokenStream expected(expected_arena);
    ASSERT_TRUE(read_expected(*block, {}, {}, expected_arena, expected, error)) << error;
    std::string differs = first_difference(expected, actual);
    EXPECT_TRUE(differs.empty()) << "«" << w.name << "» in shared_blocks.txt differs at " << differs
                                 << "\n"
                                 << line_diff(*block, text);
  }
  // After the loop, so that a block that cannot be written ends the test with the file untouched.
  if (updating()) write_file(path, rewritten);
}

TEST(Golden, ExpansionsMatchTokenForToken) {
  // In an update run this has to read the file the test above has just rewritten. Tests of a suite
  // run in the order they are defined unless shuffled, so the order of the two matters.
  SharedBlocks shared = read_shared_blocks();
  auto files = corpus_files(golden_dir());
  ASSERT_FALSE(files.empty());
  for (const std::string& name : files) {
    std::string path = golden_dir() + "/" + name;
    SectionFile file = read_sections(read_file(path));
    EXPECT_FALSE(file.sections.empty()) << name;
    std::string rewritten = file.notes;
    for (const Section& c : file.sections) {
      SCOPED_TRACE(name + ": === " + c.name);
      auto separator = std::find(c.lines.begin(), c.lines.end(), "---");
      ASSERT_NE(separator, c.lines.end()) << "no `---` line";
      CaseRun heading = read_case_name(c.name);
      ASSERT_TRUE(heading.ok) << "a case name starts with `welm:`, `zarn:` or `welm used_linker:`";
      std::size_t item_end = static_cast<std::size_t>(separator - c.lines.begin());
      std::string item = join_lines(c.lines, 0, item_end);
      std::string expected_text = join_lines(c.lines, item_end + 1, c.lines.size());

      Arena arena;
      auto lexed = lex(item, arena);
      ASSERT_TRUE(lexed.ok()) << "the item does not lex";
      const TokenStream& input = lexed.value();
      auto arguments = lex(heading.arguments, arena);
      ASSERT_TRUE(arguments.ok()) << "the arguments do not lex";
      // The host numbers the arguments' tokens after the item's.
      for (Token& t : arguments.value()) t.source += static_cast<std::uint32_t>(input.size());
      MacroCall call{input, arena, heading.options, arguments.value()};
      Expansion e = expand(heading.macro, call);

      ASSERT_NE(e.status, ExpandStatus::InternalError) << e.message;
      std::string actual_text, error;
      ASSERT_TRUE(write_marked(e.tokens, input, actual_text, error)) << error;
      actual_text = abridge(actual_text, shared, placeholders());
      rewritten += "=== " + c.name + "\n" + item + "---\n" + actual_text + "\n";

      // An update run checks the text it is about to write: read back, it must give the very
      // tokens it was made from.
      const std::string& checked = updating() ? actual_text : expected_text;
      TokenStream expected(arena);
      ASSERT_TRUE(read_expected(checked, shared, input, arena, expected, error))
          << error << "\nthe output reads:\n"
          << actual_text;
      std::string differs = first_difference(expected, e.tokens);
      if (updating()) {
        EXPECT_TRUE(differs.empty())
            << "the written text does not read back as the output: " << differs;
      } else {
        EXPECT_TRUE(differs.empty()) << "the output differs at " << differs << "\n"
                                     << line_diff(expected_text, actual_text);
      }
    }
    // Files are written one at a time, so a fatal failure leaves this one and the later ones as
    // they were, while earlier ones are already new.
    if (updating()) write_file(path, rewritten);
  }
}

// The comparison misses no field: each one-token change of a real expansion
// is found, at that token.
TEST(Golden, AnyOneTokenChangeIsFound) {
  Arena arena;
  // The item is picked for the lookups below: it has to yield a raw identifier, joint punctuation,
  // a group and a token copied from an input position above 0.
  const TokenStream input = welm::move(lex("#[inline] fn r#foo() { x(); }", arena).value());
  MacroCall call{input, arena, {}};
  const TokenStream output = expand(MacroName::Welm, call).tokens;
  SharedBlocks shared;
  for (const BlockWriter& w : kBlockWriters) {
    std::string text, error;
    ASSERT_TRUE(write_marked(block_tokens(w, arena), {}, text, error)) << error;
    shared.blocks.emplace_back(w.name, text);
  }
  std::string text, error;
  ASSERT_TRUE(write_marked(output, input, text, error)) << error;
  std::string abridged = abridge(text, shared, placeholders());
  // The bytes are « and » in UTF-8. A placeholder has to be there, or the read below would not go
  // through the shared blocks.
  ASSERT_NE(abridged.find("\xc2\xabguard welm\xc2\xbb\n"), std::string::npos) << abridged;
  TokenStream expected(arena);
  ASSERT_TRUE(read_expected(abridged, shared, input, arena, expected, error)) << error;
  // The unchanged output must compare equal first; otherwise a difference found below need not be
  // due to the change.
  ASSERT_EQ(first_difference(expected, output), "") << abridged;

  auto find = [&](auto pred) {
    for (std::size_t i = 0; i < output.size(); ++i) {
      if (pred(output[i])) return i;
    }
    ADD_FAILURE() << "no such token";
    return std::size_t{0};
  };
  std::size_t ident = find([](const Token& t) { return t.kind == TokenKind::Ident && t.is_raw; });
  std::size_t punct = find(
      [](const Token& t) { return t.kind == TokenKind::Punct && t.spacing == Spacing::Joint; });
  // A positive end lets the change below count it down without wrapping; the copied token's
  // positive index does the same for source.
  std::size_t group = find([](const Token& t) { return t.kind == TokenKind::Group && t.end > 0; });
  std::size_t copied =
      find([](const Token& t) { return t.origin == SpanOrigin::Input && t.source > 0; });
  struct Change {
    const char* what;
    std::size_t at;
    void (*apply)(Token&);
  };
  const Change changes[] = {
      {"text", ident, [](Token& t) { t.text = "bar"; }},
      {"raw flag", ident, [](Token& t) { t.is_raw = false; }},
      {"spacing", punct, [](Token& t) { t.spacing = Spacing::Alone; }},
      {"delimiter", group, [](Token& t) { t.delimiter = Delimiter::Parenthesis; }},
      {"group end", group, [](Token& t) { --t.end; }},
      {"kind", punct, [](Token& t) { t.kind = TokenKind::Ident; }},
      {"origin kind", copied, [](Token& t) { t.origin = SpanOrigin::InputSpan; }},
      {"input index", copied, [](Token& t) { --t.source; }},
      {"call site to input", group, [](Token& t) { t.origin = SpanOrigin::Input, t.source = 0; }},
  };
  for (const Change& c : changes) {
    // A fresh copy for each change, so that changes do not add up. The colon in the expected
    // prefix keeps token 1 from passing for token 12.
    TokenStream changed(arena, output);
    c.apply(changed[c.at]);
    std::string differs = first_difference(expected, changed);
    EXPECT_TRUE(starts_with(differs, "token " + std::to_string(c.at) + ":"))
        << c.what << ": " << differs;
  }
  // All tokens of the shorter stream match here, so it takes a comparison of lengths to tell the
  // two apart.
  TokenStream longer(arena, output);
  longer.push_back(output.back());
  EXPECT_NE(first_difference(expected, longer), "");
}

}  // namespace
}  // namespace welm
