// The golden format: corpus files of named cases, each an item and its
// expansion as readable source, read back into tokens to compare token for
// token, and written from an expansion to update them.
//
// Every tools/tests/testdata/golden/*.txt but shared_blocks.txt holds cases:
//
//   === welm: what the case shows      (or "zarn: ...", "welm used_linker: ...",
//                                       "welm(priority = 200): ..." with the
//                                       attribute's arguments)
//   <the item>
//   ---
//   <the expected output>
//
// Lines before the first `===` are notes. The expected output is the source
// welm-expand prints, in its layout; where welm-expand writes an alone
// punctuation character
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
// tools/tests/driver/golden_test.cpp runs the cases; with WELM_UPDATE_GOLDEN=1
// it rewrites the expected outputs (names and items stay) and
// shared_blocks.txt, after checking that each new text reads back as exactly
// the output it was written from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/arena.h"
#include "support/standard.h"
#include "tokens/token.h"

namespace welm::golden {

inline constexpr std::string_view kOpenBlock = "\xc2\xab";   // «
inline constexpr std::string_view kCloseBlock = "\xc2\xbb";  // »
inline constexpr std::string_view kSharedFile = "shared_blocks.txt";

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
// The corpus files of `dir` (every .txt but shared_blocks.txt), sorted.
std::vector<std::string> corpus_files(const std::string& dir);

std::vector<std::string> split_lines(std::string_view text);
std::string join_lines(const std::vector<std::string>& lines, std::size_t begin, std::size_t end);
bool starts_with(std::string_view s, std::string_view prefix);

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

SectionFile read_sections(std::string_view text);

struct SharedBlocks {
  std::vector<std::pair<std::string, std::string>> blocks;  // name, text ending in a line break

  const std::string* find(std::string_view name) const {
    for (const auto& b : blocks) {
      if (b.first == name) return &b.second;
    }
    return nullptr;
  }
};

// The tokens an expected output stands for; their texts live in `arena`.
bool read_expected(const std::string& text, const SharedBlocks& shared, TokenView input,
                   Arena& arena, TokenStream& tokens, std::string& error);
// Where two streams first differ ("token N: ..."), empty when they are equal.
std::string first_difference(TokenView expected, TokenView actual);
// The output as welm-expand prints it, with its origin markers.
bool write_marked(TokenView output, TokenView input, std::string& out, std::string& error);

// A shared block by name: whether it stands inside a line (else on lines of
// its own).
struct BlockPlaceholder {
  std::string_view name;
  bool inside_line;
};

// Replaces the shared blocks in a written output by their placeholders:
// whole lines first, longest block first, then one-line blocks inside lines.
std::string abridge(const std::string& text, const SharedBlocks& shared,
                    const std::vector<BlockPlaceholder>& blocks);

// A line diff: `-` expected, `+` actual, two lines of context around changes.
std::string line_diff(const std::string& expected, const std::string& actual);

}  // namespace welm::golden
