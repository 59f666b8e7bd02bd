// The template generator: see template_tables.h.
#include "templates/template_tables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "output/token_template.h"
#include "text/lexer.h"

namespace welm::templates {

namespace {

constexpr std::string_view kMarker = "// === ";

struct Section {
  std::string name;
  std::size_t first_line = 0;  // 1-based, of the first line after the marker
  std::string text;
};

std::vector<Section> split_sections(std::string_view source) {
  std::vector<Section> sections;
  std::size_t line = 1;
  for (std::size_t pos = 0; pos < source.size(); ++line) {
    std::size_t nl = source.find('\n', pos);
    if (nl == std::string_view::npos) nl = source.size();
    std::string_view text = source.substr(pos, nl - pos);
    pos = nl + 1;
    if (text.substr(0, kMarker.size()) == kMarker) {
      sections.push_back({std::string(text.substr(kMarker.size())), line + 1, {}});
    } else if (!sections.empty()) {
      sections.back().text.append(text);
      sections.back().text += '\n';
    }
  }
  return sections;
}

bool is_name(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// `static_constructor` -> `StaticConstructor`.
std::string type_name(std::string_view name) {
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (c == '_') {
      upper = true;
    } else {
      out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    }
  }
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool is_hole_at(const TokenStream& s, std::uint32_t i) {
  return i + 1 < s.size() && s[i].kind == TokenKind::Punct && s[i].text == "#" &&
         s[i + 1].kind == TokenKind::Ident;
}

bool parse_one(const Section& section, std::string_view file_name, TemplateFile& file,
               std::string& error) {
  auto where = [&] { return std::string(file_name) + ", template " + section.name + ": "; };
  if (!is_name(section.name)) {
    error = where() + "a template name is lower-case letters, digits and `_`";
    return false;
  }
  for (const ParsedTemplate& t : file.templates) {
    if (t.name == section.name) {
      error = std::string(file_name) + ": two templates named " + section.name;
      return false;
    }
  }
  auto lexed = lex(file.sources.emplace_back(section.text), file.arena);
  if (auto* e = error_of(lexed)) {
    error = where() + e->message + " (line 1 is line " + std::to_string(section.first_line) +
            " of the file)";
    return false;
  }
  const TokenStream& s = lexed.value();
  ParsedTemplate t;
  t.name = section.name;
  std::vector<std::uint32_t> open;
  for (std::uint32_t i = 0; i <= s.size(); ++i) {
    while (!open.empty() && s[open.back()].end == i) {
      t.tokens.push_back(template_token(TemplateOp::Close, 0));
      open.pop_back();
    }
    if (i == s.size()) break;
    const Token& token = s[i];
    if (is_hole_at(s, i)) {
      const Token& name = s[i + 1];
      if (name.is_raw || !is_name(name.text)) {
        error = where() + "a hole's name is lower-case letters, digits and `_`: #" +
                std::string(name.text);
        return false;
      }
      std::size_t index = 0;
      while (index < t.holes.size() && t.holes[index] != name.text) ++index;
      if (index == t.holes.size()) t.holes.emplace_back(name.text);
      if (index > 255) {
        error = where() + "more than 256 holes";
        return false;
      }
      // The `#` that made the character before it joint does not stay.
      if (!t.tokens.empty() && t.tokens.back().op == TemplateOp::Punct) t.tokens.back().arg = 0;
      t.tokens.push_back(template_token(TemplateOp::Hole, static_cast<std::uint8_t>(index)));
      ++i;
      continue;
    }
    switch (token.kind) {
      case TokenKind::Ident:
        t.tokens.push_back(
            template_token(token.is_raw ? TemplateOp::RawIdent : TemplateOp::Ident, 0, token.text));
        break;
      case TokenKind::Punct:
        t.tokens.push_back(template_token(TemplateOp::Punct,
                                          static_cast<std::uint8_t>(token.spacing), token.text));
        break;
      case TokenKind::Literal:
        t.tokens.push_back(template_token(TemplateOp::Literal, 0, token.text));
        break;
      case TokenKind::Group:
        if (open.size() >= static_cast<std::size_t>(kMaxTemplateDepth)) {
          error = where() + "groups nest deeper than " + std::to_string(kMaxTemplateDepth);
          return false;
        }
        t.tokens.push_back(
            template_token(TemplateOp::Open, static_cast<std::uint8_t>(token.delimiter)));
        open.push_back(i);
        break;
    }
  }
  if (t.tokens.empty()) {
    error = where() + "the template is empty";
    return false;
  }
  file.templates.push_back(std::move(t));
  return true;
}

std::string_view op_name(TemplateOp op) {
  switch (op) {
    case TemplateOp::Ident:
      return "Ident";
    case TemplateOp::RawIdent:
      return "RawIdent";
    case TemplateOp::Punct:
      return "Punct";
    case TemplateOp::Literal:
      return "Literal";
    case TemplateOp::Open:
      return "Open";
    case TemplateOp::Close:
      return "Close";
    case TemplateOp::Hole:
      return "Hole";
  }
  return "";
}

}  // namespace

bool parse_templates(std::string_view source, std::string_view file_name, TemplateFile& file,
                     std::string& error) {
  std::vector<Section> sections = split_sections(source);
  if (sections.empty()) {
    error = std::string(file_name) + ": no template (a template opens with `// === name`)";
    return false;
  }
  for (const Section& section : sections) {
    if (!parse_one(section, file_name, file, error)) return false;
  }
  return true;
}

bool generate_tables(std::string_view source, std::string_view file_name, std::string& out,
                     std::string& error) {
  TemplateFile file;
  if (!parse_templates(source, file_name, file, error)) return false;
  out = "// Generated from " + std::string(file_name) +
        " by welm-templates (tools/templates/); do not edit.\n"
        "// Regenerate: build-core/welm-templates . (the check: ctest -R templates)\n"
        "#include \"output/token_template.h\"\n\nnamespace welm::templates {\n";
  for (const ParsedTemplate& t : file.templates) {
    out += "\nstruct " + type_name(t.name) + " {\n  enum Hole : std::uint8_t {";
    for (const std::string& h : t.holes) out += " " + h + ",";
    out += " kHoles };\n  static constexpr TemplateToken kTokens[] = {\n";
    for (const TemplateToken& r : t.tokens) {
      out += "      {TemplateOp::" + std::string(op_name(r.op)) + ", " + std::to_string(r.arg) +
             ", " + std::to_string(r.size) + ", " +
             (r.size == 0 ? std::string("nullptr") : quoted(r.text())) + "},\n";
    }
    out += "  };\n};\n";
  }
  out += "\n}  // namespace welm::templates\n";
  return true;
}

}  // namespace welm::templates
