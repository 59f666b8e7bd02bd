// The template generator: a .rs.in file (one or more templates, each opened
// by a line `// === name`, the lines before the first one a comment on the
// file) lexed by the project's lexer into the constant tables of
// output/token_template.h, as C++ source for the .rs.inc file beside it.
//
// A hole is `#` followed by an identifier, its name; `#[` and `#!` stay
// attributes. A punctuation character right before a hole is alone: the
// lexer saw it joint with the `#`, which does not stay. Every other token
// keeps the spacing the lexer gives it, so `::`, `->` and `=>` are written
// as they read, and `& *` with a blank between is two alone characters.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "output/token_template.h"
#include "support/arena.h"
#include "support/standard.h"

namespace welm::templates {

struct ParsedTemplate {
  std::string name;
  // The holes by index, in the order they first appear.
  std::vector<std::string> holes;
  // Texts point into the TemplateFile that holds the template.
  std::vector<TemplateToken> tokens;
};

struct TemplateFile {
  std::vector<ParsedTemplate> templates;
  // What the tokens' texts point into.
  std::deque<std::string> sources;
  Arena arena;
};

// The templates of `source`, a file named `file_name`, or false with
// `error` saying what is wrong and where.
bool parse_templates(std::string_view source, std::string_view file_name, TemplateFile& file,
                     std::string& error);

// The same, as the C++ tables of the .rs.inc file.
bool generate_tables(std::string_view source, std::string_view file_name, std::string& out,
                     std::string& error);

}  // namespace welm::templates
