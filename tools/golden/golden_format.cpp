// The golden format: see golden_format.h.
#include "golden/golden_format.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "text/lexer.h"
#include "text/render.h"
#include "tokens/token_walk.h"

namespace welm::golden {

// Turns token streams into marked text and back, so that expected and actual outputs can be
// compared token by token or line by line. Reading puts in the shared blocks, cuts out the markers
// while keeping their offsets, lexes the rest and gives each token the origin of the marked region
// it starts in. Writing prints the tokens, lexes the print again to learn byte offsets, and
// inserts markers there. Both directions rest on find_positions, which needs the very buffer the
// tokens were lexed from. Putting placeholders back is a separate step on finished text.
constexpr std::string_view kOpenMark = "\xe2\x80\xb9";   // ‹
constexpr std::string_view kCloseMark = "\xe2\x80\xba";  // ›

// --- files ------------------------------------------------------------------------

std::string read_file(const std::string& path) {
  std::string out;
  // A file that cannot be opened gives the same empty string as an empty file. Binary mode keeps
  // the bytes as they are, so offsets and line ends do not depend on the platform.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

void write_file(const std::string& path, const std::string& text) {
  // An existing file is emptied first, so the new text replaces the old one whole.
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

std::vector<std::string> corpus_files(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The size test keeps out a file named just ".txt". The shared blocks have the same ending
      // but are no case of their own, so they are left out by name.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".txt" && name != kSharedFile) {
        files.push_back(name);
      }
    }
    closedir(d);
  }
  // readdir gives names in no fixed order; sorting makes the order the same on every run and
  // machine.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline ends the last line and does not start an empty one: "a\n\nb\n" gives "a", ""
  // and "b", and empty text gives no lines. Without a final newline, start ends up past the size,
  // which also stops the loop.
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
  // Takes the half-open range from begin to end and ends each line with a newline, so text without
  // a final newline gains one when it is split and joined.
  for (std::size_t i = begin; i < end; ++i) {
    out += lines[i];
    out += '\n';
  }
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  // substr cuts the count to what is there, so a text shorter than the prefix compares unequal
  // instead of being read past its end.
  return s.substr(0, prefix.size()) == prefix;
}

SectionFile read_sections(std::string_view text) {
  SectionFile file;
  std::vector<std::string> lines = split_lines(text);
  std::size_t i = 0;
  // Stops at the first header without consuming it. The next loop therefore starts on a header,
  // which is what makes sections.back() valid for the lines that follow.
  for (; i < lines.size() && !starts_with(lines[i], "=== "); ++i) file.notes += lines[i] + '\n';
  for (; i < lines.size(); ++i) {
    if (starts_with(lines[i], "=== ")) {
      file.sections.push_back({lines[i].substr(4), {}});
    } else {
      file.sections.back().lines.push_back(lines[i]);
    }
  }
  // Blank lines that set a section off from the next header are not part of its content; blank
  // lines further up stay.
  for (Section& s : file.sections) {
    while (!s.lines.empty() && s.lines.back().empty()) s.lines.pop_back();
  }
  return file;
}

// --- tokens: positions and comparison ---------------------------------------------

static std::string token_line(const Token& t) {
  // Prints one token alone, for messages. A group's end is an index into the stream it came from,
  // so it is set to 1 here to make the group an empty one within this one-token stream. Only the
  // first printed line is kept.
  Arena arena;
  TokenStream one(arena);
  one.push_back(t);
  if (t.kind == TokenKind::Group) one[0].end = 1;
  std::string line = render_token_lines(one);
  return line.substr(0, line.find('\n'));
}

// Where each token of `tokens`, lexed from `source`, starts in it, and where
// each group's closing delimiter stands.
struct Positions {
  // Both vectors run parallel to the tokens. An entry of close has a meaning only for a group and
  // stays 0 for other tokens.
  std::vector<std::size_t> begin;
  std::vector<std::size_t> close;
};

// The character that opens (or closes) a group, 0 for an invisible one.
static char delimiter_char(Delimiter d, bool opening) {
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

static bool find_positions(std::string_view source, TokenView tokens, Positions& at,
                           std::string& error) {
  at.begin.assign(tokens.size(), 0);
  at.close.assign(tokens.size(), 0);
  // The cursor stands just after the last token or delimiter found. Delimiters have no text of
  // their own to point into the source, so they are looked for from here, which works only because
  // the walk goes through the tokens in source order.
  std::size_t cursor = 0;
  std::string problem;
  // Finds a group's delimiter at the cursor, past blanks, and steps over it.
  auto delimiter_at = [&](std::uint32_t group, bool opening, std::size_t& pos) {
    // The first problem is the one reported: once it is set, later calls neither move the cursor
    // nor overwrite it.
    if (!problem.empty()) return false;
    while (cursor < source.size() && (source[cursor] == ' ' || source[cursor] == '\n')) ++cursor;
    const char expected = delimiter_char(tokens[group].delimiter, opening);
    if (expected == 0) {
      problem = "an invisible group";
      return false;
    }
    // Only blanks and newlines may stand before a delimiter. Anything else there, such as a
    // comment, belongs to no token, and the position can't be settled.
    if (cursor >= source.size() || source[cursor] != expected) {
      problem = "a comment or an unknown character near byte " + std::to_string(cursor);
      return false;
    }
    pos = cursor++;
    return true;
  };
  Arena arena;
  walk_tokens(
      tokens, 0, static_cast<std::uint32_t>(tokens.size()), arena,
      [&](std::uint32_t i, const OpenGroups&) {
        const Token& t = tokens[i];
        if (!problem.empty()) return false;
        if (t.kind == TokenKind::Group) return delimiter_at(i, true, at.begin[i]);
        // A token's text is a view into the source, so its offset is a pointer difference. A text
        // outside that buffer was made by the lexer and has no offset to give.
        if (t.text.data() < source.data() ||
            t.text.data() + t.text.size() > source.data() + source.size()) {
          problem = "a doc comment";
          return false;
        }
        std::size_t pos = static_cast<std::size_t>(t.text.data() - source.data());
        // The text of a raw identifier leaves out its two-byte "r#". For r#type at byte 10 the
        // text starts at 12, and begin is set back to 10 so that a marker goes before the prefix.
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
std::string first_difference(TokenView expected, TokenView actual) {
  std::size_t n = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Token& e = expected[i];
    const Token& a = actual[i];
    // source is compared only when the origin is not CallSite, and is_raw, spacing, delimiter and
    // end only for the kind of token they belong to.
    bool same = e.kind == a.kind && e.text == a.text && e.origin == a.origin &&
                (e.origin == SpanOrigin::CallSite || e.source == a.source) &&
                (e.kind != TokenKind::Ident || e.is_raw == a.is_raw) &&
                (e.kind != TokenKind::Punct || e.spacing == a.spacing) &&
                (e.kind != TokenKind::Group || (e.delimiter == a.delimiter && e.end == a.end));
    if (!same) {
      std::string what = "token " + std::to_string(i) + ":\n  expected " + token_line(e) +
                         "\n  actual   " + token_line(a);
      // token_line gives every group the same end, so two groups that differ only in their extent
      // would print alike; this line tells them apart.
      if (e.kind == TokenKind::Group && a.kind == TokenKind::Group && e.end != a.end) {
        what += "\n  (the group ends at token " + std::to_string(e.end) + " against " +
                std::to_string(a.end) + ")";
      }
      return what;
    }
  }
  // Reached only when the shorter stream is a prefix of the longer one, so a differing token is
  // reported before a differing count.
  if (expected.size() != actual.size()) {
    return std::to_string(expected.size()) + " tokens expected, " + std::to_string(actual.size()) +
           " in the output";
  }
  return "";
}

// Whether `t` stands for input token `in` as a printed-back copy would.
static bool same_leaf(const Token& t, const Token& in) {
  // Spacing and group ends are left out on purpose of the match: ends are indexes into different
  // streams and would differ for equal groups at different places.
  return t.kind == in.kind && t.text == in.text &&
         (t.kind != TokenKind::Ident || t.is_raw == in.is_raw) &&
         (t.kind != TokenKind::Group || t.delimiter == in.delimiter);
}

// The first place in `input` where `run` stands, or kNoToken.
static std::uint32_t first_place(TokenView input, const Token* run, std::size_t count) {
  // Comparing s + count with the size, rather than subtracting, keeps a run longer than the input
  // from wrapping around; it just finds no place.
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
static void read_prefix(std::string_view text, std::size_t& pos, Region& r) {
  struct Prefix {
    std::string_view text;
    SpanOrigin origin;
  };
  for (Prefix p : {Prefix{"@", SpanOrigin::Input}, Prefix{"span@", SpanOrigin::InputSpan},
                   Prefix{"site@", SpanOrigin::InputAtCallSite}}) {
    std::size_t digits = pos + p.text.size();
    std::size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // A prefix counts only with at least one digit and a blank after them: "@12 x" gives index 12
    // and leaves "x", while "@x" is left as text of the run and the region keeps its defaults.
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

static bool strip_markers(std::string_view text, std::string& plain, std::vector<Region>& regions,
                          std::string& error) {
  // Runs can't nest, so one flag is enough, and the regions come out in order without overlap.
  // read_expected relies on that to go through them once.
  bool in_region = false;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.substr(pos, kOpenMark.size()) == kOpenMark) {
      if (in_region) return error = "`‹` inside a marked run", false;
      in_region = true;
      pos += kOpenMark.size();
      // Offsets are taken from the length of plain, not from pos, since the markers and prefixes
      // are gone from the text that gets lexed.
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

// The text with every placeholder replaced by its block.
static bool expand_placeholders(const std::string& text, const SharedBlocks& shared,
                                std::string& out, std::string& error) {
  for (const std::string& line : split_lines(text)) {
    std::size_t indent = line.find_first_not_of(' ');
    std::string_view rest =
        indent == std::string::npos ? std::string_view() : std::string_view(line).substr(indent);
    // True when the line holds a single placeholder and nothing else but indentation. The last
    // test turns down a line such as «a» + «b», which also begins and ends with the right marks. A
    // blank line has an empty rest and fails here, so its indent is never used.
    bool whole = starts_with(rest, kOpenBlock) && rest.size() >= kCloseBlock.size() &&
                 rest.substr(rest.size() - kCloseBlock.size()) == kCloseBlock &&
                 rest.find(kOpenBlock, kOpenBlock.size()) == std::string_view::npos;
    if (whole) {
      std::string name(
          rest.substr(kOpenBlock.size(), rest.size() - kOpenBlock.size() - kCloseBlock.size()));
      const std::string* block = shared.find(name);
      if (block == nullptr) return error = "no shared block «" + name + "»", false;
      // Each line of the block gets the placeholder's indentation, empty lines too; abridge
      // expects the same when it looks for the block.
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
      // Within a line a block must hold exactly one newline, its last character, which is dropped
      // below so that the line goes on after it.
      if (std::count(block->begin(), block->end(), '\n') != 1) {
        return error = "«" + name + "» has several lines: it stands on a line of its own", false;
      }
      out += line.substr(pos, open - pos);
      out += block->substr(0, block->size() - 1);
      // The search goes on after the placeholder in the line, so a placeholder inside a block's
      // text is not expanded.
      pos = close + kCloseBlock.size();
    }
    out += line.substr(pos) + '\n';
  }
  return true;
}

// The tokens an expected output stands for; their texts live in `arena`.
bool read_expected(const std::string& text, const SharedBlocks& shared, TokenView input,
                   Arena& arena, TokenStream& tokens, std::string& error) {
  std::string expanded, plain;
  std::vector<Region> regions;
  if (!expand_placeholders(text, shared, expanded, error) ||
      !strip_markers(expanded, plain, regions, error)) {
    return false;
  }
  // The lexed tokens point into this text and outlive the call, so it has to move from the local
  // string into the arena before lexing.
  std::string_view source = keep(arena, std::move(plain));
  auto lexed = lex(source, arena);
  if (auto* e = error_of(lexed))
    return error = "the expected output does not lex: " + e->message, false;
  tokens = std::move(lexed.value());
  Positions at;
  if (!find_positions(source, tokens, at, error))
    return error = "the expected output holds " + error, false;
  std::size_t r = 0;
  for (std::uint32_t i = 0; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    t.origin = SpanOrigin::CallSite;
    t.source = kNoToken;
    while (r < regions.size() && regions[r].end <= at.begin[i]) ++r;
    // A token belongs to a region if its first byte lies in it. For a group that byte is the
    // opening delimiter, so its closing one may stand outside the run.
    if (r == regions.size() || at.begin[i] < regions[r].begin) continue;
    Region& region = regions[r];
    t.origin = region.origin;
    // Every token of a span@ or site@ run carries the same index, whereas the sources of an Input
    // run count up with the tokens.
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
      // If the run is found at input token 7 and its first token is i = 3, the index becomes 4,
      // and token 5 gets source 9.
      region.index -= i;  // token i gets index + i
    }
    t.source = region.index + i;
  }
  return true;
}

// --- writing an output --------------------------------------------------------------

static bool has_marker_character(std::string_view text) {
  // Such a character in a token would be taken for a marker or placeholder when the text is read
  // again, so write_marked refuses it.
  for (std::string_view m : {kOpenMark, kCloseMark, kOpenBlock, kCloseBlock}) {
    if (text.find(m) != std::string_view::npos) return true;
  }
  return false;
}

// The output as welm-expand prints it, with its origin markers.
bool write_marked(TokenView output, TokenView input, std::string& out, std::string& error) {
  Arena arena;
  // A copy without origins, to compare with the lexed print, which has none. The output itself
  // keeps the origins for the markers placed later.
  TokenStream plain(arena, output);
  for (Token& t : plain) {
    if (has_marker_character(t.text))
      return error = "a token holds a marker character: " + token_line(t), false;
    t.origin = SpanOrigin::CallSite;
    t.source = kNoToken;
  }
  // welm-expand writes `::<` together although the second `:` stands alone:
  // here a blank goes after each alone character that the next one touches.
  std::string source = render_source(output);
  TokenStream back;
  Positions at;
  // Repeats until a pass inserts nothing. Only then do the offsets in at, and the texts the tokens
  // point to, fit the final source.
  for (bool again = true; again;) {
    auto lexed = lex(source, arena);
    if (!lexed.ok()) return error = "the printed output does not lex back", false;
    back = std::move(lexed.value());
    // The equal sizes let one index stand for the same token in plain, back and the positions.
    if (back.size() != plain.size() || !find_positions(source, back, at, error)) {
      return error =
                 "the printed output lexes back as other tokens, " + first_difference(plain, back),
             false;
    }
    again = false;
    // Going backwards keeps the offsets of the tokens still to come valid, since each blank is
    // inserted behind them. After an insertion only the lengths of token texts are used, not their
    // characters.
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
  // next is the index just past the run's last token. This must run while the groups that end at
  // next are still in open_groups.
  auto end_run = [&](std::uint32_t next) {
    // The run closes after its last token, and after the closing delimiters
    // of groups it opened that end there.
    const Token& t = output[next - 1];
    std::size_t at_end =
        t.kind == TokenKind::Group
            ? at.begin[next - 1] + 1
            : at.begin[next - 1] + (t.is_raw && t.kind == TokenKind::Ident ? 2 : 0) + t.text.size();
    // Goes from the innermost group outwards. If the group itself is in the run, the mark lands
    // after its closing delimiter, as in ‹(a)›; if only its content is, the run_start test stops
    // and gives (‹a›).
    for (auto g = open_groups.rbegin();
         g != open_groups.rend() && output[*g].end == next && *g >= run_start; ++g) {
      at_end = at.close[*g] + 1;
    }
    inserts.push_back({at_end, false, std::string(kCloseMark)});
    // An Input run names its start where its first place is elsewhere, or
    // where its text could be read as an index.
    Insert* opening = nullptr;
    // The latest opening mark is the one of this run, as runs don't overlap. It is looked up after
    // the push_back above, which may move the elements.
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
      // The place depends on the whole run, so it is known only at its end. If x stands at input
      // tokens 2 and 9, a copy from 2 is written ‹x› and one from 9 ‹@9 x›.
      std::uint32_t place = first_place(input, &output[run_start], next - run_start);
      if (looks_like_prefix || place != output[run_start].source) {
        opening->text += "@" + std::to_string(output[run_start].source) + " ";
      }
    }
    in_run = false;
  };
  // Goes one step past the last token so that a run reaching the end is closed as well.
  for (std::uint32_t i = 0; i <= output.size(); ++i) {
    bool continues = false;
    if (i < output.size() && in_run) {
      const Token& t = output[i];
      const Token& s = output[run_start];
      continues = t.origin == s.origin &&
                  (t.origin == SpanOrigin::Input ? t.source == s.source + (i - run_start)
                                                 : t.source == s.source);
    }
    // The order matters: end_run looks at the groups that end at i, and the next line removes
    // them.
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
  // At the same offset a closing mark comes before an opening one, giving ‹a›‹b›. The other way
  // round would put one run inside another, which strip_markers turns down.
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

// Replaces the shared blocks in a written output by their placeholders:
// whole lines first, longest block first, then one-line blocks inside lines.
std::string abridge(const std::string& text, const SharedBlocks& shared,
                    const std::vector<BlockPlaceholder>& blocks) {
  std::vector<std::pair<std::string_view, std::vector<std::string>>> line_blocks;
  for (const BlockPlaceholder& w : blocks) {
    const std::string* block = shared.find(w.name);
    if (block != nullptr && !w.inside_line) line_blocks.emplace_back(w.name, split_lines(*block));
  }
  // With the longest first, a short block that is also part of a longer one can't break up the
  // longer match. Blocks of equal length keep the order they were given in.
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
      // The indentation of the first line holds for the whole block. A block is therefore found
      // only if its own first line starts with something other than a space.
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
  // These are replaced in the order given, each on the result of the one before, so that order
  // decides when one block's text contains another's.
  for (const BlockPlaceholder& w : blocks) {
    const std::string* block = shared.find(w.name);
    if (block == nullptr || !w.inside_line) continue;
    std::string needle = block->substr(0, block->size() - 1);
    std::string placeholder =
        std::string(kOpenBlock) + std::string(w.name) + std::string(kCloseBlock);
    for (std::string& line : out) {
      // The search goes on behind the placeholder, so the name just put in is not searched for the
      // same text.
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
  // lcs[i][j] is the number of lines that a from i on and b from j on have in common, in order.
  // The extra row and column of zeros stand for an exhausted side, so the table is filled from the
  // end.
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
    // Walks forward along a longest common sequence. On a tie the expected line goes first: a, b
    // against a, c gives "  a", "- b", "+ c". Testing j == b.size() first keeps j + 1 inside the
    // table.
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
    // Looks at the rows from two before to two after, cut off at both ends. Equal texts have no
    // changed row, so the result is empty.
    for (std::size_t k = r >= 2 ? r - 2 : 0; k < std::min(rows.size(), r + 3); ++k)
      near |= rows[k][0] != ' ';
    if (near) {
      // The dots mark a gap between two printed parts; rows left out at the start or the end get
      // none.
      if (skipped && !out.empty()) out += "  ...\n";
      out += rows[r] + '\n';
    }
    skipped = !near;
  }
  return out;
}

}  // namespace welm::golden
