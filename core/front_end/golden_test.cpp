// Golden expansions: corpus files of named cases, each an item and its
// expansion as readable source, checked token for token.
//
// Every core/testdata/golden/*.txt but shared_blocks.txt holds cases:
//
//   === welm: what the case shows      (or "zarn: ...", "welm used_linker: ...",
//                                       "welm(priority = 200): ..." with the
//                                       attribute's arguments)
//   <the item>
//   ---
//   <the expected output>
//
// Lines before the first `===` are notes. The expected output is the source
// welm-expand prints, in its layout, or `abort: <message>` for an item the
// macro refuses; where welm-expand writes an alone punctuation character
// against the next one (`::<`), a blank stands between them. A token carries
// the call-site span unless it is marked:
//
//   ‹…›          printed back from the input: the tokens inside are the input
//                tokens that follow each other from the first place in the
//                item where this run of tokens stands
//   ‹@N …›       the same, from input token N (where the first place is not it)
//   ‹span@N …›   new tokens that carry the span of input token N
//   ‹site@N …›   new tokens at input token N's location, resolved at the call
//                site
//
// A group's origin is that of its opening delimiter; closing delimiters carry
// none. A line holding only `«name»` stands for the lines of block `name` of
// shared_blocks.txt, indented as the placeholder is; `«name»` inside a line
// stands for a one-line block's text. shared_blocks.txt holds each block the
// expansions share as the block's own generator writes it.
//
// The check expands the placeholders, lexes the text without its markers,
// gives each token the origin its marker says, and compares the result with
// the output token by token: kind, text, raw flag, spacing, delimiter,
// nesting, origin and input index. Markers and placeholders are not allowed
// inside literals: an output whose texts contain one fails. Expected outputs
// hold no comments.
//
// WELM_UPDATE_GOLDEN=1 rewrites the expected outputs (names and items stay)
// and shared_blocks.txt, after checking that each new text reads back as
// exactly the output it was written from.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
#include "front_end/expand.h"
#include "syntax/lexer.h"
#include "syntax/render.h"
#include "syntax/token_builder.h"
#include "syntax/token_walk.h"

namespace welm {
namespace {

constexpr std::string_view kOpenMark = "\xe2\x80\xb9";   // ‹
constexpr std::string_view kCloseMark = "\xe2\x80\xba";  // ›
constexpr std::string_view kOpenBlock = "\xc2\xab";      // «
constexpr std::string_view kCloseBlock = "\xc2\xbb";     // »
constexpr std::string_view kSharedFile = "shared_blocks.txt";

// --- files ------------------------------------------------------------------------

std::string read_file(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

void write_file(const std::string& path, const std::string& text) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

std::string golden_dir() { return std::string(WELM_SOURCE_DIR) + "/core/testdata/golden"; }

std::vector<std::string> corpus_files() {
  std::vector<std::string> files;
  if (DIR* d = opendir(golden_dir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".txt" && name != kSharedFile) {
        files.push_back(name);
      }
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    out += lines[i];
    out += '\n';
  }
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A file of `=== name` sections: the notes before the first one, then each
// section's name and the lines up to the next.
struct Section {
  std::string name;
  std::vector<std::string> lines;
};

struct SectionFile {
  std::string notes;
  std::vector<Section> sections;
};

SectionFile read_sections(std::string_view text) {
  SectionFile file;
  std::vector<std::string> lines = split_lines(text);
  std::size_t i = 0;
  for (; i < lines.size() && !starts_with(lines[i], "=== "); ++i) file.notes += lines[i] + '\n';
  for (; i < lines.size(); ++i) {
    if (starts_with(lines[i], "=== ")) {
      file.sections.push_back({lines[i].substr(4), {}});
    } else {
      file.sections.back().lines.push_back(lines[i]);
    }
  }
  for (Section& s : file.sections) {
    while (!s.lines.empty() && s.lines.back().empty()) s.lines.pop_back();
  }
  return file;
}

// --- tokens: positions and comparison ---------------------------------------------

std::string token_line(const Token& t) {
  TokenStream one{t};
  if (t.kind == TokenKind::Group) one[0].end = 1;
  std::string line = render_token_lines(one);
  return line.substr(0, line.find('\n'));
}

// Where each token of `tokens`, lexed from `source`, starts in it, and where
// each group's closing delimiter stands.
struct Positions {
  std::vector<std::size_t> begin;
  std::vector<std::size_t> close;
};

// The character that opens (or closes) a group, 0 for an invisible one.
char delimiter_char(Delimiter d, bool opening) {
  switch (d) {
    case Delimiter::Parenthesis:
      return opening ? '(' : ')';
    case Delimiter::Brace:
      return opening ? '{' : '}';
    case Delimiter::Bracket:
      return opening ? '[' : ']';
    case Delimiter::None:
      break;
  }
  return 0;
}

bool find_positions(std::string_view source, const TokenStream& tokens, Positions& at,
                    std::string& error) {
  at.begin.assign(tokens.size(), 0);
  at.close.assign(tokens.size(), 0);
  std::size_t cursor = 0;
  std::string problem;
  // Finds a group's delimiter at the cursor, past blanks, and steps over it.
  auto delimiter_at = [&](std::uint32_t group, bool opening, std::size_t& pos) {
    if (!problem.empty()) return false;
    while (cursor < source.size() && (source[cursor] == ' ' || source[cursor] == '\n')) ++cursor;
    const char expected = delimiter_char(tokens[group].delimiter, opening);
    if (expected == 0) {
      problem = "an invisible group";
      return false;
    }
    if (cursor >= source.size() || source[cursor] != expected) {
      problem = "a comment or an unknown character near byte " + std::to_string(cursor);
      return false;
    }
    pos = cursor++;
    return true;
  };
  walk_tokens(
      tokens, 0, static_cast<std::uint32_t>(tokens.size()),
      [&](std::uint32_t i, const OpenGroups&) {
        const Token& t = tokens[i];
        if (!problem.empty()) return false;
        if (t.kind == TokenKind::Group) return delimiter_at(i, true, at.begin[i]);
        if (t.text.data() < source.data() ||
            t.text.data() + t.text.size() > source.data() + source.size()) {
          problem = "a doc comment";
          return false;
        }
        std::size_t pos = static_cast<std::size_t>(t.text.data() - source.data());
        at.begin[i] = pos - (t.kind == TokenKind::Ident && t.is_raw ? 2 : 0);
        cursor = pos + t.text.size();
        return false;
      },
      [&](std::uint32_t group) { delimiter_at(group, false, at.close[group]); });
  if (problem.empty()) return true;
  error = problem;
  return false;
}

// The first difference of two streams in anything a token carries, or "".
std::string first_difference(const TokenStream& expected, const TokenStream& actual) {
  std::size_t n = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Token& e = expected[i];
    const Token& a = actual[i];
    bool same = e.kind == a.kind && e.text == a.text && e.origin == a.origin &&
                (e.origin == SpanOrigin::CallSite || e.source == a.source) &&
                (e.kind != TokenKind::Ident || e.is_raw == a.is_raw) &&
                (e.kind != TokenKind::Punct || e.spacing == a.spacing) &&
                (e.kind != TokenKind::Group || (e.delimiter == a.delimiter && e.end == a.end));
    if (!same) {
      std::string what = "token " + std::to_string(i) + ":\n  expected " + token_line(e) +
                         "\n  actual   " + token_line(a);
      if (e.kind == TokenKind::Group && a.kind == TokenKind::Group && e.end != a.end) {
        what += "\n  (the group ends at token " + std::to_string(e.end) + " against " +
                std::to_string(a.end) + ")";
      }
      return what;
    }
  }
  if (expected.size() != actual.size()) {
    return std::to_string(expected.size()) + " tokens expected, " + std::to_string(actual.size()) +
           " in the output";
  }
  return "";
}

// Whether `t` stands for input token `in` as a printed-back copy would.
bool same_leaf(const Token& t, const Token& in) {
  return t.kind == in.kind && t.text == in.text &&
         (t.kind != TokenKind::Ident || t.is_raw == in.is_raw) &&
         (t.kind != TokenKind::Group || t.delimiter == in.delimiter);
}

// The first place in `input` where `run` stands, or kNoToken.
std::uint32_t first_place(const TokenStream& input, const Token* run, std::size_t count) {
  for (std::size_t s = 0; s + count <= input.size(); ++s) {
    std::size_t j = 0;
    while (j < count && same_leaf(run[j], input[s + j])) ++j;
    if (j == count) return static_cast<std::uint32_t>(s);
  }
  return kNoToken;
}

// --- reading an expected output -----------------------------------------------------

struct Region {
  std::size_t begin, end;  // in the text without markers
  SpanOrigin origin;
  std::uint32_t index;  // kNoToken: the first place of the run in the input
};

// Reads the marker prefix after `‹`: `@N `, `span@N `, `site@N ` or none.
void read_prefix(std::string_view text, std::size_t& pos, Region& r) {
  struct Prefix {
    std::string_view text;
    SpanOrigin origin;
  };
  for (Prefix p : {Prefix{"@", SpanOrigin::Input}, Prefix{"span@", SpanOrigin::InputSpan},
                   Prefix{"site@", SpanOrigin::InputAtCallSite}}) {
    std::size_t digits = pos + p.text.size();
    std::size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (text.substr(pos, p.text.size()) == p.text && end > digits && end < text.size() &&
        text[end] == ' ') {
      r.origin = p.origin;
      r.index =
          static_cast<std::uint32_t>(std::stoul(std::string(text.substr(digits, end - digits))));
      pos = end + 1;
      return;
    }
  }
}

bool strip_markers(std::string_view text, std::string& plain, std::vector<Region>& regions,
                   std::string& error) {
  bool in_region = false;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.substr(pos, kOpenMark.size()) == kOpenMark) {
      if (in_region) return error = "`‹` inside a marked run", false;
      in_region = true;
      pos += kOpenMark.size();
      Region r{plain.size(), 0, SpanOrigin::Input, kNoToken};
      read_prefix(text, pos, r);
      regions.push_back(r);
    } else if (text.substr(pos, kCloseMark.size()) == kCloseMark) {
      if (!in_region) return error = "`›` outside a marked run", false;
      in_region = false;
      regions.back().end = plain.size();
      pos += kCloseMark.size();
    } else {
      plain += text[pos++];
    }
  }
  if (in_region) return error = "a marked run is not closed", false;
  return true;
}

struct SharedBlocks {
  std::vector<std::pair<std::string, std::string>> blocks;  // name, text ending in a line break

  const std::string* find(std::string_view name) const {
    for (const auto& b : blocks) {
      if (b.first == name) return &b.second;
    }
    return nullptr;
  }
};

// The text with every placeholder replaced by its block.
bool expand_placeholders(const std::string& text, const SharedBlocks& shared, std::string& out,
                         std::string& error) {
  for (const std::string& line : split_lines(text)) {
    std::size_t indent = line.find_first_not_of(' ');
    std::string_view rest =
        indent == std::string::npos ? std::string_view() : std::string_view(line).substr(indent);
    bool whole = starts_with(rest, kOpenBlock) && rest.size() >= kCloseBlock.size() &&
                 rest.substr(rest.size() - kCloseBlock.size()) == kCloseBlock &&
                 rest.find(kOpenBlock, kOpenBlock.size()) == std::string_view::npos;
    if (whole) {
      std::string name(
          rest.substr(kOpenBlock.size(), rest.size() - kOpenBlock.size() - kCloseBlock.size()));
      const std::string* block = shared.find(name);
      if (block == nullptr) return error = "no shared block «" + name + "»", false;
      for (const std::string& b : split_lines(*block)) out += std::string(indent, ' ') + b + '\n';
      continue;
    }
    std::size_t pos = 0;
    while (pos < line.size()) {
      std::size_t open = line.find(kOpenBlock, pos);
      if (open == std::string::npos) break;
      std::size_t close = line.find(kCloseBlock, open);
      if (close == std::string::npos) return error = "`«` without `»`", false;
      std::string name = line.substr(open + kOpenBlock.size(), close - open - kOpenBlock.size());
      const std::string* block = shared.find(name);
      if (block == nullptr) return error = "no shared block «" + name + "»", false;
      if (std::count(block->begin(), block->end(), '\n') != 1) {
        return error = "«" + name + "» has several lines: it stands on a line of its own", false;
      }
      out += line.substr(pos, open - pos);
      out += block->substr(0, block->size() - 1);
      pos = close + kCloseBlock.size();
    }
    out += line.substr(pos) + '\n';
  }
  return true;
}

// The tokens an expected output stands for; their texts live in `arena`.
bool read_expected(const std::string& text, const SharedBlocks& shared, const TokenStream& input,
                   TextArena& arena, TokenStream& tokens, std::string& error) {
  std::string expanded, plain;
  std::vector<Region> regions;
  if (!expand_placeholders(text, shared, expanded, error) ||
      !strip_markers(expanded, plain, regions, error)) {
    return false;
  }
  std::string_view source = arena.keep(std::move(plain));
  auto lexed = lex(source, arena);
  if (auto* e = std::get_if<ParseError>(&lexed))
    return error = "the expected output does not lex: " + e->message, false;
  tokens = std::move(std::get<TokenStream>(lexed));
  Positions at;
  if (!find_positions(source, tokens, at, error))
    return error = "the expected output holds " + error, false;
  std::size_t r = 0;
  for (std::uint32_t i = 0; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    t.origin = SpanOrigin::CallSite;
    t.source = kNoToken;
    while (r < regions.size() && regions[r].end <= at.begin[i]) ++r;
    if (r == regions.size() || at.begin[i] < regions[r].begin) continue;
    Region& region = regions[r];
    t.origin = region.origin;
    if (region.origin != SpanOrigin::Input) {
      t.source = region.index;
      continue;
    }
    // The first token of a run without an index finds its place now.
    if (region.index == kNoToken) {
      std::uint32_t count = i;
      while (count < tokens.size() && at.begin[count] < region.end) ++count;
      region.index = first_place(input, &tokens[i], count - i);
      if (region.index == kNoToken) {
        return error = "the run ‹" +
                       std::string(source.substr(region.begin, region.end - region.begin)) +
                       "› is not in the input",
               false;
      }
      region.begin = at.begin[i];
      region.index -= i;  // token i gets index + i
    }
    t.source = region.index + i;
  }
  return true;
}

// --- writing an output --------------------------------------------------------------

bool has_marker_character(std::string_view text) {
  for (std::string_view m : {kOpenMark, kCloseMark, kOpenBlock, kCloseBlock}) {
    if (text.find(m) != std::string_view::npos) return true;
  }
  return false;
}

// The output as welm-expand prints it, with its origin markers.
bool write_marked(const TokenStream& output, const TokenStream& input, std::string& out,
                  std::string& error) {
  TokenStream plain = output;
  for (Token& t : plain) {
    if (has_marker_character(t.text))
      return error = "a token holds a marker character: " + token_line(t), false;
    t.origin = SpanOrigin::CallSite;
    t.source = kNoToken;
  }
  // welm-expand writes `::<` together although the second `:` stands alone:
  // here a blank goes after each alone character that the next one touches.
  std::string source = render_source(output);
  TextArena arena;
  TokenStream back;
  Positions at;
  for (bool again = true; again;) {
    auto lexed = lex(source, arena);
    if (std::holds_alternative<ParseError>(lexed))
      return error = "the printed output does not lex back", false;
    back = std::move(std::get<TokenStream>(lexed));
    if (back.size() != plain.size() || !find_positions(source, back, at, error)) {
      return error =
                 "the printed output lexes back as other tokens, " + first_difference(plain, back),
             false;
    }
    again = false;
    for (std::size_t i = back.size(); i-- > 0;) {
      back[i].origin = SpanOrigin::CallSite;
      back[i].source = kNoToken;
      if (back[i].kind == TokenKind::Punct && plain[i].kind == TokenKind::Punct &&
          back[i].spacing == Spacing::Joint && plain[i].spacing == Spacing::Alone) {
        source.insert(at.begin[i] + back[i].text.size(), " ");
        again = true;
      }
    }
  }
  std::string differs = first_difference(plain, back);
  if (!differs.empty())
    return error = "the printed output lexes back as other tokens, " + differs, false;

  struct Insert {
    std::size_t at;
    bool open;
    std::string text;
  };
  std::vector<Insert> inserts;
  std::vector<std::uint32_t> open_groups;
  bool in_run = false;
  std::uint32_t run_start = 0;
  auto end_run = [&](std::uint32_t next) {
    // The run closes after its last token, and after the closing delimiters
    // of groups it opened that end there.
    const Token& t = output[next - 1];
    std::size_t at_end =
        t.kind == TokenKind::Group
            ? at.begin[next - 1] + 1
            : at.begin[next - 1] + (t.is_raw && t.kind == TokenKind::Ident ? 2 : 0) + t.text.size();
    for (auto g = open_groups.rbegin();
         g != open_groups.rend() && output[*g].end == next && *g >= run_start; ++g) {
      at_end = at.close[*g] + 1;
    }
    inserts.push_back({at_end, false, std::string(kCloseMark)});
    // An Input run names its start where its first place is elsewhere, or
    // where its text could be read as an index.
    Insert* opening = nullptr;
    for (auto it = inserts.rbegin(); it != inserts.rend(); ++it) {
      if (it->open) {
        opening = &*it;
        break;
      }
    }
    if (output[run_start].origin == SpanOrigin::Input) {
      std::string_view text = std::string_view(source).substr(at.begin[run_start]);
      bool looks_like_prefix =
          starts_with(text, "@") || starts_with(text, "span@") || starts_with(text, "site@");
      std::uint32_t place = first_place(input, &output[run_start], next - run_start);
      if (looks_like_prefix || place != output[run_start].source) {
        opening->text += "@" + std::to_string(output[run_start].source) + " ";
      }
    }
    in_run = false;
  };
  for (std::uint32_t i = 0; i <= output.size(); ++i) {
    bool continues = false;
    if (i < output.size() && in_run) {
      const Token& t = output[i];
      const Token& s = output[run_start];
      continues = t.origin == s.origin &&
                  (t.origin == SpanOrigin::Input ? t.source == s.source + (i - run_start)
                                                 : t.source == s.source);
    }
    if (in_run && !continues) end_run(i);
    while (!open_groups.empty() && output[open_groups.back()].end == i) open_groups.pop_back();
    if (i == output.size()) break;
    const Token& t = output[i];
    if (t.kind == TokenKind::Group) open_groups.push_back(i);
    if (t.origin == SpanOrigin::CallSite || in_run) continue;
    in_run = true;
    run_start = i;
    std::string mark(kOpenMark);
    if (t.origin == SpanOrigin::InputSpan) mark += "span@" + std::to_string(t.source) + " ";
    if (t.origin == SpanOrigin::InputAtCallSite) mark += "site@" + std::to_string(t.source) + " ";
    inserts.push_back({at.begin[i], true, mark});
  }
  std::stable_sort(inserts.begin(), inserts.end(), [](const Insert& a, const Insert& b) {
    return a.at != b.at ? a.at < b.at : (!a.open && b.open);
  });
  std::size_t pos = 0;
  for (const Insert& ins : inserts) {
    out.append(source, pos, ins.at - pos);
    out += ins.text;
    pos = ins.at;
  }
  out.append(source, pos, std::string::npos);
  return true;
}

// A shared block: its name, whether it stands inside a line, and its writer.
struct BlockWriter {
  std::string_view name;
  bool inside_line;
  void (*write)(TokenBuilder&);
};

constexpr BlockWriter kBlockWriters[] = {
    {"guard welm", false, [](TokenBuilder& b) { unsupported_target_guard(b, MacroName::Welm); }},
    {"guard zarn", false, [](TokenBuilder& b) { unsupported_target_guard(b, MacroName::Zarn); }},
    {"sections", false, [](TokenBuilder& b) { b.append(constructor_section_attributes()); }},
    {"used", false, plain_retention},
    {"used linker", false, [](TokenBuilder& b) { function_retention(b, Options{true}); }},
    {"text startup", false, startup_text_section},
    {"text exit", false, exit_text_section},
    {"apple", true, apple_family_condition},
    {"sections 200", false,
     [](TokenBuilder& b) {
       // The section names must outlive the comparison.
       static TextArena arena;
       b.append(priority_section_attributes(arena, 200));
     }},
    {"apple refusal welm", false,
     [](TokenBuilder& b) { apple_priority_refusal(b, MacroName::Welm); }},
    {"apple refusal zarn", false,
     [](TokenBuilder& b) { apple_priority_refusal(b, MacroName::Zarn); }},
    {"wasm", true, wasm_family_condition},
    {"wasm once", false, [](TokenBuilder& b) { wasm_once_guard(b, true); }},
    {"wasm refusal zarn", false, wasm_zarn_refusal},
};

TokenStream block_tokens(const BlockWriter& w) {
  TokenStream out;
  TokenBuilder b(out);
  w.write(b);
  return out;
}

// Replaces the shared blocks in a written output by their placeholders:
// whole lines first, longest block first, then one-line blocks inside lines.
std::string abridge(const std::string& text, const SharedBlocks& shared) {
  std::vector<std::pair<std::string_view, std::vector<std::string>>> line_blocks;
  for (const BlockWriter& w : kBlockWriters) {
    const std::string* block = shared.find(w.name);
    if (block != nullptr && !w.inside_line) line_blocks.emplace_back(w.name, split_lines(*block));
  }
  std::stable_sort(line_blocks.begin(), line_blocks.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  std::vector<std::string> lines = split_lines(text);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t indent = lines[i].find_first_not_of(' ');
    bool matched = false;
    for (const auto& [name, block] : line_blocks) {
      if (block.empty() || i + block.size() > lines.size()) continue;
      std::size_t j = 0;
      while (j < block.size() && lines[i + j].size() == indent + block[j].size() &&
             lines[i + j].compare(0, indent, std::string(indent, ' ')) == 0 &&
             lines[i + j].compare(indent, std::string::npos, block[j]) == 0) {
        ++j;
      }
      if (j == block.size()) {
        out.push_back(std::string(indent, ' ') + std::string(kOpenBlock) + std::string(name) +
                      std::string(kCloseBlock));
        i += block.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(lines[i++]);
  }
  for (const BlockWriter& w : kBlockWriters) {
    const std::string* block = shared.find(w.name);
    if (block == nullptr || !w.inside_line) continue;
    std::string needle = block->substr(0, block->size() - 1);
    std::string placeholder =
        std::string(kOpenBlock) + std::string(w.name) + std::string(kCloseBlock);
    for (std::string& line : out) {
      for (std::size_t p = line.find(needle); p != std::string::npos;
           p = line.find(needle, p + placeholder.size())) {
        line.replace(p, needle.size(), placeholder);
      }
    }
  }
  return join_lines(out, 0, out.size());
}

// --- diffs --------------------------------------------------------------------------

// A line diff: `-` expected, `+` actual, two lines of context around changes.
std::string line_diff(const std::string& expected, const std::string& actual) {
  std::vector<std::string> a = split_lines(expected), b = split_lines(actual);
  std::vector<std::vector<std::uint32_t>> lcs(a.size() + 1,
                                              std::vector<std::uint32_t>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  std::vector<std::string> rows;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      rows.push_back("  " + a[i++]);
      ++j;
    } else if (i < a.size() && (j == b.size() || lcs[i + 1][j] >= lcs[i][j + 1])) {
      rows.push_back("- " + a[i++]);
    } else {
      rows.push_back("+ " + b[j++]);
    }
  }
  std::string out;
  bool skipped = false;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bool near = false;
    for (std::size_t k = r >= 2 ? r - 2 : 0; k < std::min(rows.size(), r + 3); ++k)
      near |= rows[k][0] != ' ';
    if (near) {
      if (skipped && !out.empty()) out += "  ...\n";
      out += rows[r] + '\n';
    }
    skipped = !near;
  }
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

CaseRun read_case_name(std::string_view name) {
  CaseRun c;
  std::string heading(name.substr(0, name.find(':')));
  c.ok = name.find(':') != std::string_view::npos;
  std::size_t close = heading.rfind(')');
  if (heading.size() > 4 && heading[4] == '(' && close != std::string::npos) {
    c.arguments = name.substr(5, close - 5);
    heading.erase(4, close - 3);
  }
  if (heading == "welm" || heading == "welm used_linker") {
    c.macro = MacroName::Welm;
  } else if (heading == "zarn" || heading == "zarn used_linker") {
    c.macro = MacroName::Zarn;
  } else {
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

bool updating() { return std::getenv("WELM_UPDATE_GOLDEN") != nullptr; }

TEST(Golden, SharedBlocksMatchTheirWriters) {
  std::string path = golden_dir() + "/" + std::string(kSharedFile);
  SectionFile file = read_sections(read_file(path));
  SharedBlocks shared = read_shared_blocks();
  std::string rewritten = file.notes;
  for (const BlockWriter& w : kBlockWriters) {
    SCOPED_TRACE(std::string(w.name));
    TokenStream actual = block_tokens(w);
    std::string text, error;
    ASSERT_TRUE(write_marked(actual, {}, text, error)) << error;
    rewritten += "=== " + std::string(w.name) + "\n" + text + "\n";
    if (updating()) continue;
    const std::string* block = shared.find(w.name);
    ASSERT_NE(block, nullptr) << "shared_blocks.txt has no block «" << w.name << "»";
    TextArena arena;
    TokenStream expected;
    ASSERT_TRUE(read_expected(*block, {}, {}, arena, expected, error)) << error;
    std::string differs = first_difference(expected, actual);
    EXPECT_TRUE(differs.empty()) << "«" << w.name << "» in shared_blocks.txt differs at " << differs
                                 << "\n"
                                 << line_diff(*block, text);
  }
  if (updating()) write_file(path, rewritten);
}

TEST(Golden, ExpansionsMatchTokenForToken) {
  SharedBlocks shared = read_shared_blocks();
  auto files = corpus_files();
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

      TextArena arena;
      auto lexed = lex(item, arena);
      ASSERT_TRUE(std::holds_alternative<TokenStream>(lexed)) << "the item does not lex";
      const TokenStream& input = std::get<TokenStream>(lexed);
      auto arguments = lex(heading.arguments, arena);
      ASSERT_TRUE(std::holds_alternative<TokenStream>(arguments)) << "the arguments do not lex";
      MacroCall call{input, arena, heading.options, std::get<TokenStream>(arguments)};
      // The host numbers the arguments' tokens after the item's.
      for (Token& t : call.arguments) t.source += static_cast<std::uint32_t>(input.size());
      Expansion e = expand(heading.macro, call);

      std::string actual_text, error;
      if (e.status == ExpandStatus::Aborted) {
        actual_text = "abort: " + e.message + "\n";
      } else {
        ASSERT_TRUE(write_marked(e.tokens, input, actual_text, error)) << error;
        actual_text = abridge(actual_text, shared);
      }
      rewritten += "=== " + c.name + "\n" + item + "---\n" + actual_text + "\n";

      const std::string& checked = updating() ? actual_text : expected_text;
      if (e.status == ExpandStatus::Aborted || starts_with(checked, "abort: ")) {
        EXPECT_EQ(checked, actual_text);
        continue;
      }
      TokenStream expected;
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
    if (updating()) write_file(path, rewritten);
  }
}

// The comparison misses no field: each one-token change of a real expansion
// is found, at that token.
TEST(Golden, AnyOneTokenChangeIsFound) {
  TextArena arena;
  const TokenStream input = std::get<TokenStream>(lex("#[inline] fn r#foo() { x(); }", arena));
  MacroCall call{input, arena, {}};
  const TokenStream output = expand(MacroName::Welm, call).tokens;
  SharedBlocks shared;
  for (const BlockWriter& w : kBlockWriters) {
    std::string text, error;
    ASSERT_TRUE(write_marked(block_tokens(w), {}, text, error)) << error;
    shared.blocks.emplace_back(w.name, text);
  }
  std::string text, error;
  ASSERT_TRUE(write_marked(output, input, text, error)) << error;
  std::string abridged = abridge(text, shared);
  ASSERT_NE(abridged.find("\xc2\xabguard welm\xc2\xbb\n"), std::string::npos) << abridged;
  TokenStream expected;
  ASSERT_TRUE(read_expected(abridged, shared, input, arena, expected, error)) << error;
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
    TokenStream changed = output;
    c.apply(changed[c.at]);
    std::string differs = first_difference(expected, changed);
    EXPECT_TRUE(starts_with(differs, "token " + std::to_string(c.at) + ":"))
        << c.what << ": " << differs;
  }
  TokenStream longer = output;
  longer.push_back(output.back());
  EXPECT_NE(first_difference(expected, longer), "");
}

}  // namespace
}  // namespace welm
