// Structure-aware fuzzing: the mutator works on token trees, not bytes, so
// inputs stay close to items and reach the parser's deep paths (types,
// generics, where clauses, attributes, visibilities, invisible groups).
//
// An input is either Rust source text (the seed corpus) or, after the magic
// bytes "\xffWT", a compact token encoding that can also say what text
// cannot: invisible (None-delimited) groups, as macro_rules fragments such
// as `$t:ty` or `$v:vis` hand them over, and punctuation spacing. The
// encoding, one entry per token, groups as open ... close:
//   0x10|d            open a group with delimiter d (0 ( 1 { 2 [ 3 none)
//   0x20              close the innermost open group
//   0x30|raw  len s   identifier (raw: 1 for r#name), len one byte
//   0x40|j    c       punctuation character c, j: 1 for joint
//   0x50      len s   literal with source text s
// Decoding is total: unknown entries are skipped, a stray close ignored and
// groups left open closed at the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_common.h"
#include "text/lexer.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

using namespace welm_fuzz;
using welm::Spacing;

constexpr std::string_view kMagic = "\xffWT";

struct Node {
  TokenKind kind = TokenKind::Punct;
  Delimiter delimiter = Delimiter::None;
  Spacing spacing = Spacing::Alone;
  bool raw = false;
  std::string text;
  std::vector<Node> children;
};

using Trees = std::vector<Node>;

// --- conversions --------------------------------------------------------------

Trees trees_of(const TokenStream& s, std::uint32_t begin, std::uint32_t end) {
  Trees out;
  for (std::uint32_t i = begin; i < end; i = welm::next_tree(s, i)) {
    Node n;
    n.kind = s[i].kind;
    n.delimiter = s[i].delimiter;
    n.spacing = s[i].spacing;
    n.raw = s[i].is_raw;
    n.text = std::string(s[i].text);
    if (n.kind == TokenKind::Group) n.children = trees_of(s, i + 1, s[i].end);
    out.push_back(std::move(n));
  }
  return out;
}

void encode(const Trees& trees, std::string& out) {
  for (const Node& n : trees) {
    switch (n.kind) {
      case TokenKind::Group:
        out += static_cast<char>(0x10 | static_cast<int>(n.delimiter));
        encode(n.children, out);
        out += '\x20';
        break;
      case TokenKind::Ident:
      case TokenKind::Literal: {
        out += static_cast<char>(n.kind == TokenKind::Ident ? (0x30 | (n.raw ? 1 : 0)) : 0x50);
        const std::size_t len = std::min<std::size_t>(n.text.size(), 255);
        out += static_cast<char>(len);
        out.append(n.text, 0, len);
        break;
      }
      case TokenKind::Punct:
        out += static_cast<char>(0x40 | (n.spacing == Spacing::Joint ? 1 : 0));
        out += n.text.empty() ? '?' : n.text[0];
        break;
    }
  }
}

// Decodes straight into a flat stream (no recursion, any depth).
void decode(std::string_view in, TokenStream& out, welm::Arena& arena) {
  std::vector<std::uint32_t> open;
  std::size_t p = 0;
  auto leaf = [&](TokenKind kind) -> Token& {
    const auto at = static_cast<std::uint32_t>(out.size());
    Token& t = out.emplace_back();
    t.kind = kind;
    t.origin = SpanOrigin::Input;
    t.source = at;
    return t;
  };
  auto text = [&]() -> std::string_view {
    if (p >= in.size()) return {};
    const auto want = static_cast<std::uint8_t>(in[p++]);
    const std::size_t len = std::min<std::size_t>(want, in.size() - p);
    std::string_view s = in.substr(p, len);
    p += len;
    return keep(arena, std::string(s));
  };
  while (p < in.size()) {
    const auto tag = static_cast<std::uint8_t>(in[p++]);
    switch (tag & 0xF0) {
      case 0x10:
        open.push_back(static_cast<std::uint32_t>(out.size()));
        leaf(TokenKind::Group).delimiter = static_cast<Delimiter>(tag & 3);
        break;
      case 0x20:
        if (!open.empty()) {
          out[open.back()].end = static_cast<std::uint32_t>(out.size());
          open.pop_back();
        }
        break;
      case 0x30: {
        std::string_view s = text();
        leaf(TokenKind::Ident).is_raw = (tag & 1) != 0;
        out.back().text = s;
        break;
      }
      case 0x40: {
        if (p >= in.size()) break;
        std::string_view s = keep(arena, std::string(1, in[p++]));
        Token& t = leaf(TokenKind::Punct);
        t.spacing = (tag & 1) ? Spacing::Joint : Spacing::Alone;
        t.text = s;
        break;
      }
      case 0x50: {
        std::string_view s = text();
        leaf(TokenKind::Literal).text = s;
        break;
      }
      default:
        break;
    }
  }
  while (!open.empty()) {
    out[open.back()].end = static_cast<std::uint32_t>(out.size());
    open.pop_back();
  }
}

bool parse_input(const std::uint8_t* data, std::size_t size, TokenStream& out, welm::Arena& arena) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.substr(0, kMagic.size()) == kMagic) {
    decode(in.substr(kMagic.size()), out, arena);
    return true;
  }
  auto lexed = welm::lex(in, arena);
  if (auto* s = value_of(lexed)) {
    out.assign(s->begin(), s->end());
    return true;
  }
  return false;
}

// --- the mutator --------------------------------------------------------------

// Tokens worth splicing in: the words and signs items are made of.
struct Word {
  TokenKind kind;
  const char* text;
};
constexpr Word kWords[] = {
    {TokenKind::Ident, "fn"},        {TokenKind::Ident, "static"},
    {TokenKind::Ident, "pub"},       {TokenKind::Ident, "unsafe"},
    {TokenKind::Ident, "extern"},    {TokenKind::Ident, "const"},
    {TokenKind::Ident, "async"},     {TokenKind::Ident, "safe"},
    {TokenKind::Ident, "mut"},       {TokenKind::Ident, "where"},
    {TokenKind::Ident, "impl"},      {TokenKind::Ident, "dyn"},
    {TokenKind::Ident, "for"},       {TokenKind::Ident, "crate"},
    {TokenKind::Ident, "in"},        {TokenKind::Ident, "self"},
    {TokenKind::Ident, "Self"},      {TokenKind::Ident, "super"},
    {TokenKind::Ident, "struct"},    {TokenKind::Ident, "enum"},
    {TokenKind::Ident, "union"},     {TokenKind::Ident, "trait"},
    {TokenKind::Ident, "type"},      {TokenKind::Ident, "mod"},
    {TokenKind::Ident, "use"},       {TokenKind::Ident, "macro_rules"},
    {TokenKind::Ident, "no_mangle"}, {TokenKind::Ident, "used"},
    {TokenKind::Ident, "u8"},        {TokenKind::Ident, "_"},
    {TokenKind::Ident, "a"},         {TokenKind::Ident, "T"},
    {TokenKind::Ident, "static"},    {TokenKind::Literal, "\"C\""},
    {TokenKind::Literal, "1"},       {TokenKind::Literal, "r#\"x\"#"},
    {TokenKind::Literal, "'c'"},     {TokenKind::Literal, "b\"x\""},
    {TokenKind::Literal, "1u8"},     {TokenKind::Punct, "<"},
    {TokenKind::Punct, ">"},         {TokenKind::Punct, ":"},
    {TokenKind::Punct, ";"},         {TokenKind::Punct, ","},
    {TokenKind::Punct, "="},         {TokenKind::Punct, "&"},
    {TokenKind::Punct, "*"},         {TokenKind::Punct, "#"},
    {TokenKind::Punct, "!"},         {TokenKind::Punct, "'"},
    {TokenKind::Punct, "-"},         {TokenKind::Punct, "?"},
    {TokenKind::Punct, "+"},         {TokenKind::Punct, "."},
    {TokenKind::Punct, "~"},         {TokenKind::Punct, "$"},
    {TokenKind::Punct, "|"},
};

Node word(Rng& rng) {
  const Word& w = kWords[rng.below(sizeof kWords / sizeof kWords[0])];
  Node n;
  n.kind = w.kind;
  n.text = w.text;
  if (w.kind == TokenKind::Ident && rng.below(8) == 0) n.raw = true;
  if (w.kind == TokenKind::Punct && rng.below(2) == 0) n.spacing = Spacing::Joint;
  return n;
}

Delimiter random_delimiter(Rng& rng) {
  // Invisible groups are the ones text cannot write: weight them up.
  std::uint32_t d = rng.below(6);
  return d >= 3 ? Delimiter::None : static_cast<Delimiter>(d);
}

// Every list of sibling trees, with the trees' depths.
struct Place {
  Trees* list;
  int depth;
};

void collect(Trees& trees, int depth, std::vector<Place>& out) {
  out.push_back({&trees, depth});
  if (depth > 64) return;  // deeper lists are reached by wrapping instead
  for (Node& n : trees) {
    if (n.kind == TokenKind::Group) collect(n.children, depth + 1, out);
  }
}

std::size_t count_nodes(const Node& node) {
  std::size_t n = 1;
  for (const Node& t : node.children) n += count_nodes(t);
  return n;
}

// One tree-level edit at a random place.
void mutate_once(Trees& root, Rng& rng) {
  std::vector<Place> places;
  collect(root, 0, places);
  Place at = places[rng.below(static_cast<std::uint32_t>(places.size()))];
  Trees& list = *at.list;
  const auto n = static_cast<std::uint32_t>(list.size());
  const std::uint32_t i = rng.below(n);
  switch (rng.below(12)) {
    case 0:  // drop a tree
      if (n > 0) list.erase(list.begin() + i);
      break;
    case 1:  // duplicate a tree
      if (n > 0 && count_nodes(list[i]) < 512) list.insert(list.begin() + i, Node(list[i]));
      break;
    case 2:  // swap two siblings
      if (n > 1) std::swap(list[i], list[rng.below(n)]);
      break;
    case 3: {  // wrap a run of siblings in a group
      const std::uint32_t len = n == i ? 0 : rng.below(std::min<std::uint32_t>(n - i, 4) + 1);
      Node g;
      g.kind = TokenKind::Group;
      g.delimiter = random_delimiter(rng);
      g.children.assign(std::make_move_iterator(list.begin() + i),
                        std::make_move_iterator(list.begin() + i + len));
      list.erase(list.begin() + i, list.begin() + i + len);
      list.insert(list.begin() + i, std::move(g));
      break;
    }
    case 4:  // unwrap a group: its trees take its place
      if (n > 0 && list[i].kind == TokenKind::Group) {
        Trees inner = std::move(list[i].children);
        list.erase(list.begin() + i);
        list.insert(list.begin() + i, std::make_move_iterator(inner.begin()),
                    std::make_move_iterator(inner.end()));
      }
      break;
    case 5:  // insert a keyword or sign
      list.insert(list.begin() + i, word(rng));
      break;
    case 6:  // replace a leaf's text
      if (n > 0 && list[i].kind != TokenKind::Group) {
        Node w = word(rng);
        list[i] = std::move(w);
      }
      break;
    case 7:  // flip a punctuation's spacing or an identifier's raw flag
      if (n > 0) {
        list[i].spacing = list[i].spacing == Spacing::Joint ? Spacing::Alone : Spacing::Joint;
        if (list[i].kind == TokenKind::Ident) list[i].raw = !list[i].raw;
      }
      break;
    case 8:  // change a group's delimiter
      if (n > 0 && list[i].kind == TokenKind::Group) list[i].delimiter = random_delimiter(rng);
      break;
    case 9: {  // wrap one tree in many groups, around the parser's depth limit
      if (n == 0) break;
      const std::uint32_t depth = 250 + rng.below(12);
      const bool invisible = rng.below(2) == 0;
      Node inner = std::move(list[i]);
      for (std::uint32_t k = 0; k < depth; ++k) {
        Node g;
        g.kind = TokenKind::Group;
        g.delimiter = invisible ? Delimiter::None : random_delimiter(rng);
        g.children.push_back(std::move(inner));
        inner = std::move(g);
      }
      list[i] = std::move(inner);
      break;
    }
    case 10: {  // move a tree to another list
      if (n == 0) break;
      Node t = std::move(list[i]);
      list.erase(list.begin() + i);
      std::vector<Place> again;
      collect(root, 0, again);
      Trees& to = *again[rng.below(static_cast<std::uint32_t>(again.size()))].list;
      to.insert(to.begin() + rng.below(static_cast<std::uint32_t>(to.size()) + 1), std::move(t));
      break;
    }
    case 11: {  // repeat a small tree many times: long lists, many attributes
      if (n == 0 || count_nodes(list[i]) > 8) break;
      const std::uint32_t times = 2 + rng.below(64);
      Node t = list[i];
      list.insert(list.begin() + i, times, t);
      break;
    }
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  Rng rng(seed);
  // Now and then a plain byte mutation, for what tree edits never make.
  if (rng.below(8) == 0) return LLVMFuzzerMutate(data, size, max_size);
  welm::Arena arena;
  TokenStream stream;
  if (!parse_input(data, size, stream, arena)) return LLVMFuzzerMutate(data, size, max_size);
  // Decoded streams can be far deeper than the tree form should recurse on;
  // those get byte mutations only.
  std::uint32_t depth = 0, max_depth = 0;
  std::vector<std::uint32_t> ends;
  for (std::uint32_t i = 0; i < stream.size(); ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    if (stream[i].kind == TokenKind::Group) ends.push_back(stream[i].end);
    depth = static_cast<std::uint32_t>(ends.size());
    max_depth = std::max(max_depth, depth);
  }
  if (max_depth > 4096) return LLVMFuzzerMutate(data, size, max_size);
  Trees root = trees_of(stream, 0, static_cast<std::uint32_t>(stream.size()));
  const std::uint32_t edits = 1 + rng.below(4);
  for (std::uint32_t k = 0; k < edits; ++k) mutate_once(root, rng);
  std::string out(kMagic);
  encode(root, out);
  if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  welm::Arena arena;
  TokenStream stream;
  if (!parse_input(data, size, stream, arena)) return 0;
  check_nesting(stream);
  run_all(stream, arena);
  return 0;
}
