// Printing token streams: see render.h.
#include "syntax/render.h"

#include <string_view>
#include <utility>
#include <vector>

namespace welm {

namespace {

std::string_view open_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return "(";
    case Delimiter::Brace: return "{";
    case Delimiter::Bracket: return "[";
    case Delimiter::None: return "\xe2\x9f\xa6";  // an invisible group: ⟦
  }
  return "";
}

std::string_view close_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return ")";
    case Delimiter::Brace: return "}";
    case Delimiter::Bracket: return "]";
    case Delimiter::None: return "\xe2\x9f\xa7";  // ⟧
  }
  return "";
}

// The token's text leaves out `r#`, so it is put back here.
void append_leaf(std::string& out, const Token& t) {
  if (t.kind == TokenKind::Ident && t.is_raw) out += "r#";
  out += t.text;
}

void append_origin(std::string& out, const Token& t) {
  switch (t.origin) {
    case SpanOrigin::CallSite: out += "call_site"; return;
    case SpanOrigin::Input: out += "input:"; break;
    case SpanOrigin::InputSpan: out += "span:"; break;
    case SpanOrigin::InputAtCallSite: out += "at_call_site:"; break;
  }
  out += std::to_string(t.source);
}

}  // namespace

// Prints the stream as one line of spaced tokens, broken only outside all groups. Invisible groups
// leave no text, but they stay on the stack, so nothing inside them counts as top level.
std::string render_source(const TokenStream& tokens) {
  std::string out;
  // Ends of the groups being printed, and their delimiters.
  std::vector<std::pair<std::uint32_t, Delimiter>> open;
  bool glue_next = false;
  auto separate = [&] {
    // No space is written after a joint punctuation character, at the start of the output or of a
    // line. The glue holds for one token only.
    if (!glue_next && !out.empty() && out.back() != '\n') out += ' ';
    glue_next = false;
  };
  auto top_level_break = [&] {
    if (open.empty()) out += '\n';
  };
  // Runs one step past the last token, so that groups ending at the end of the stream are closed
  // as well.
  for (std::uint32_t i = 0; i <= tokens.size(); ++i) {
    // Several groups can end at the same index; the stack closes the innermost first.
    while (!open.empty() && open.back().first == i) {
      Delimiter d = open.back().second;
      open.pop_back();
      if (d != Delimiter::None) {
        out += ' ';
        out += close_text(d);
        // A `}` or `]` at top level ends an item or an attribute, but after `)` the item may go
        // on, as in `fn f() -> A`.
        if (d != Delimiter::Parenthesis) top_level_break();
      }
    }
    if (i == tokens.size()) break;
    const Token& t = tokens[i];
    if (t.kind == TokenKind::Group) {
      if (t.delimiter != Delimiter::None) {
        separate();
        out += open_text(t.delimiter);
      }
      open.emplace_back(t.end, t.delimiter);
      continue;
    }
    separate();
    append_leaf(out, t);
    if (t.kind == TokenKind::Punct) {
      // For `::a` the first colon is joint and the second alone, which prints `:: a`.
      glue_next = t.spacing == Spacing::Joint;
      if (t.text == ";") top_level_break();
    }
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

// Unlike render_source, this shows invisible groups, spacing and origins, one token to a line,
// such as `punct : joint call_site`. A `close` line has no origin, as no token stands for the end
// of a group.
std::string render_token_lines(const TokenStream& tokens) {
  std::string out;
  std::vector<std::pair<std::uint32_t, Delimiter>> open;
  for (std::uint32_t i = 0; i <= tokens.size(); ++i) {
    while (!open.empty() && open.back().first == i) {
      out += "close ";
      out += close_text(open.back().second);
      out += '\n';
      open.pop_back();
    }
    if (i == tokens.size()) break;
    const Token& t = tokens[i];
    switch (t.kind) {
      case TokenKind::Group:
        out += "open ";
        out += open_text(t.delimiter);
        open.emplace_back(t.end, t.delimiter);
        break;
      case TokenKind::Ident: out += "ident "; append_leaf(out, t); break;
      case TokenKind::Literal: out += "literal "; append_leaf(out, t); break;
      case TokenKind::Punct:
        out += "punct ";
        out += t.text;
        out += t.spacing == Spacing::Joint ? " joint" : " alone";
        break;
    }
    out += ' ';
    append_origin(out, t);
    out += '\n';
  }
  return out;
}

}  // namespace welm
