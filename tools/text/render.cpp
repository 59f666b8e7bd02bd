// Printing token streams: see render.h.
#include "text/render.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "text/parse_ident.h"
#include "tokens/token_walk.h"

namespace welm {

namespace {

std::string_view open_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return "(";
    case Delimiter::Brace:
      return "{";
    case Delimiter::Bracket:
      return "[";
    case Delimiter::None:
      return "\xe2\x9f\xa6";  // an invisible group: ⟦
  }
  return "";
}

std::string_view close_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ")";
    case Delimiter::Brace:
      return "}";
    case Delimiter::Bracket:
      return "]";
    case Delimiter::None:
      return "\xe2\x9f\xa7";  // ⟧
  }
  return "";
}

void append_leaf(std::string& out, const Token& t) {
  if (t.kind == TokenKind::Ident && t.is_raw) out += "r#";
  out += t.text;
}

void append_origin(std::string& out, const Token& t) {
  switch (t.origin) {
    case SpanOrigin::CallSite:
      out += "call_site";
      return;
    case SpanOrigin::Input:
      out += "input:";
      break;
    case SpanOrigin::InputSpan:
      out += "span:";
      break;
    case SpanOrigin::InputAtCallSite:
      out += "at_call_site:";
      break;
  }
  out += std::to_string(t.source);
}

// Writes tokens as Rust source that lexes back to the same token trees: an
// alone punctuation character is never written next to one it could form an
// operator or a comment with, and brace groups are laid out one statement or
// item per line.
class SourceWriter {
  static constexpr std::size_t kMaxIndentDepth = 16;

 public:
  explicit SourceWriter(TokenView tokens) : tokens_(tokens) {}

  std::string write() {
    for (std::uint32_t i = 0; i <= tokens_.size(); ++i) {
      while (!open_.empty() && open_.back().end == i) close(i);
      if (i == tokens_.size()) break;
      const Token& t = tokens_[i];
      if (t.kind == TokenKind::Group) {
        open(i);
        continue;
      }
      separate(t);
      append_leaf(out_, t);
      // The second character of `::` binds to the path segment after it.
      path_separator_ =
          is_punct(&t, ':') && is_punct(prev_, ':') && prev_->spacing == Spacing::Joint;
      lifetime_ = t.kind == TokenKind::Ident && is_punct(prev_, '\'');
      prev_ = &t;
      if (t.kind == TokenKind::Punct && t.text == ";" && at_statement_level()) {
        line_break();
      }
    }
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    return std::move(out_);
  }

 private:
  struct Open {
    std::uint32_t end;
    Delimiter delimiter;
    bool attribute;  // a bracket group after `#` or `#!`
  };

  bool at_statement_level() const {
    return open_.empty() || open_.back().delimiter == Delimiter::Brace;
  }

  static bool is_punct(const Token* t, char c) {
    return t != nullptr && t->kind == TokenKind::Punct && t->text.size() == 1 && t->text[0] == c;
  }

  // Indentation stops growing past a fixed depth, so deeply nested input
  // prints in linear size.
  std::size_t indent() const { return 4 * std::min<std::size_t>(depth_, kMaxIndentDepth); }

  void line_break() {
    out_ += '\n';
    out_.append(indent(), ' ');
    prev_ = nullptr;
  }

  // Writes a blank before `t` unless the two read better together.
  void separate(const Token& t) {
    const Token* p = prev_;
    if (p == nullptr || out_.empty() || out_.back() == '\n' || out_.back() == ' ') {
      return;
    }
    bool t_punct = t.kind == TokenKind::Punct;
    bool p_ident = p->kind == TokenKind::Ident;
    // A path segment, not a keyword such as `impl` or `for`, takes `::`.
    bool p_segment = p_ident && (p->is_raw || !is_keyword(p->text) || is_path_keyword(p->text));
    if (p->kind == TokenKind::Punct) {
      if (p->spacing == Spacing::Joint) return;
      // A lifetime's quote after `&` or `<` lexes apart all the same.
      if (is_punct(&t, '\'')) return;
      // `;` and `,` start no operator; `::<` reads as a turbofish.
      if (t.text == ";" || t.text == "," || (path_separator_ && t.text == "<")) return;
      if (t_punct) return void(out_ += ' ');
      bool pointer = is_punct(p, '*') && (t.text == "const" || t.text == "mut");
      if (pointer || is_punct(p, '.') || is_punct(p, '#') || is_punct(p, '&') || is_punct(p, '<') ||
          (is_punct(p, ':') && path_separator_)) {
        return;
      }
    }
    if (t_punct && (t.text == "," || t.text == ";" || t.text == "." ||
                    (t.text == ":" && (t.spacing == Spacing::Alone || p_segment)) ||
                    (t.text == "!" && p_ident) || (t.text == "<" && p_ident) || t.text == ">")) {
      return;
    }
    out_ += ' ';
  }

  void open(std::uint32_t i) {
    const Token& t = tokens_[i];
    const Token* p = prev_;
    open_.push_back({t.end, t.delimiter,
                     t.delimiter == Delimiter::Bracket && (is_punct(p, '#') || is_punct(p, '!'))});
    if (t.delimiter == Delimiter::None) return;
    bool call_like =
        p != nullptr && t.delimiter != Delimiter::Brace &&
        ((p->kind == TokenKind::Ident && !lifetime_) || is_punct(p, '!') || is_punct(p, '#'));
    if (!call_like) {
      Token blank;
      blank.kind = TokenKind::Group;
      separate(blank);
    }
    out_ += open_text(t.delimiter);
    prev_ = nullptr;
    if (t.delimiter == Delimiter::Brace && t.end > i + 1) {
      ++depth_;
      line_break();
    }
  }

  void close(std::uint32_t i) {
    Open o = open_.back();
    open_.pop_back();
    if (o.delimiter == Delimiter::None) return;
    bool empty = !out_.empty() && out_.back() == *open_text(o.delimiter).data();
    if (o.delimiter == Delimiter::Brace && !empty) {
      --depth_;
      // Drop the indentation the last statement's line break wrote.
      while (!out_.empty() && out_.back() == ' ') out_.pop_back();
      if (out_.back() != '\n') out_ += '\n';
      out_.append(indent(), ' ');
    }
    out_ += close_text(o.delimiter);
    path_separator_ = false;
    closed_.kind = TokenKind::Group;
    closed_.delimiter = o.delimiter;
    prev_ = &closed_;
    bool attribute = o.attribute && at_statement_level();
    const Token* next = i < tokens_.size() ? &tokens_[i] : nullptr;
    bool item_end = o.delimiter == Delimiter::Brace && at_statement_level() &&
                    !is_punct(next, ';') && !is_punct(next, ',') && !is_punct(next, '.') &&
                    !is_punct(next, '?');
    if (attribute || item_end) line_break();
  }

  TokenView tokens_;
  std::string out_;
  std::vector<Open> open_;
  std::size_t depth_ = 0;
  const Token* prev_ = nullptr;
  Token closed_;
  bool path_separator_ = false;
  bool lifetime_ = false;  // the last token written ends a lifetime
};

}  // namespace

std::string render_source(TokenView tokens) { return SourceWriter(tokens).write(); }

std::string render_token_lines(TokenView tokens) {
  std::string out;
  auto visit = [&](std::uint32_t i, const OpenGroups&) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case TokenKind::Group:
        out += "open ";
        out += open_text(t.delimiter);
        break;
      case TokenKind::Ident:
        out += "ident ";
        append_leaf(out, t);
        break;
      case TokenKind::Literal:
        out += "literal ";
        append_leaf(out, t);
        break;
      case TokenKind::Punct:
        out += "punct ";
        out += t.text;
        out += t.spacing == Spacing::Joint ? " joint" : " alone";
        break;
    }
    out += ' ';
    append_origin(out, t);
    out += '\n';
    return true;
  };
  auto close = [&](std::uint32_t group) {
    out += "close ";
    out += close_text(tokens[group].delimiter);
    out += '\n';
  };
  Arena arena;
  walk_tokens(tokens, 0, static_cast<std::uint32_t>(tokens.size()), arena, visit, close);
  return out;
}

}  // namespace welm
