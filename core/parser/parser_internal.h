// Private to the item parser: the parser state and the grammar functions
// shared by its seven source files (parser_cursor.cpp: tokens, errors, the
// nesting bound; parser_attributes.cpp: expressions skipped, attributes,
// visibility; parser.cpp: the entry points, items as a whole and
// function items; parser_items.cpp: the other item kinds; parser_modules.cpp:
// modules, `use`, extern blocks, macro items; parser_types.cpp: types, paths,
// generic arguments; parser_generics.cpp: generic parameters, bounds, where
// clauses).
#pragma once

#include <cstdint>

#include "parser/item.h"
#include "support/arena.h"
#include "support/array.h"
#include "support/text.h"
#include "tokens/token.h"

namespace welm::parser_detail {

// Deeper nesting than this (of types, generics, patterns, items, ...) is a
// clean error: it bounds the recursion, and real code never gets near.
inline constexpr int kMaxNestingDepth = 256;

// A position in one nesting level: the trees [pos, end) left in the group
// `group` (kNoToken for the top level). `prev` is the last tree consumed,
// where errors at the end of the level point.
struct Cursor {
  std::uint32_t pos = 0;
  std::uint32_t end = 0;
  std::uint32_t group = kNoToken;
  std::uint32_t prev = kNoToken;
};

// Where an item stands: the whole input (a lone signature is then no
// function), the body of a trait, impl or module, or an extern block (the
// only place for `safe static` and `unsafe static`).
enum class Context : std::uint8_t { Top, Body, Extern };

class Parser {
 public:
  // Attribute lists and paths are kept in `arena`.
  Parser(TokenView s, Arena& arena) : s_(s), arena_(arena) {}

  // Token structure (group ends nested and in bounds), checked once so that
  // no later step can read out of bounds.
  bool check_structure();
  const ParseError& error() const { return err_; }

  Cursor top() const;
  Cursor enter(std::uint32_t group) const;

  // --- parser_cursor.cpp: token helpers --------------------------------
  bool at_end(const Cursor& c) const { return c.pos >= c.end; }
  // The k-th tree from the cursor, kNoToken past the end of the level.
  std::uint32_t ahead(const Cursor& c, unsigned k) const;
  void bump(Cursor& c, unsigned n = 1) const;
  bool is_punct(std::uint32_t i, char ch) const;
  bool is_joint(std::uint32_t i) const;
  bool is_keyword(std::uint32_t i, Text word) const;
  bool is_ident(std::uint32_t i) const;
  bool is_group(std::uint32_t i, Delimiter d) const;
  bool is_literal(std::uint32_t i) const;
  bool is_underscore(std::uint32_t i) const;
  bool peek_punct(const Cursor& c, char ch, unsigned k = 0) const;
  bool peek_keyword(const Cursor& c, Text w, unsigned k = 0) const;
  // A multi-character operator (`::`, `->`, `...`) at tree k: all but the
  // last character joint.
  bool peek_op(const Cursor& c, Text op, unsigned k = 0) const;
  // A single `:` (not the start of `::`) or `=` (not `==`, `=>`).
  bool peek_colon(const Cursor& c, unsigned k = 0) const;
  bool peek_eq(const Cursor& c, unsigned k = 0) const;
  bool eat_punct(Cursor& c, char ch);
  bool eat_keyword(Cursor& c, Text w);
  bool expect_punct(Cursor& c, char ch, Text msg);
  // Runs `entry` for each entry of the comma-separated list that fills `in`
  // (a trailing comma allowed); fails at a missing comma.
  template <typename Entry>
  bool comma_list(Cursor& in, Entry&& entry) {
    while (!at_end(in)) {
      if (!entry()) return false;
      if (at_end(in)) break;
      if (!eat_punct(in, ',')) return fail(in, "expected `,`");
    }
    return true;
  }
  // After `<` has been consumed: runs `entry` for each entry of a
  // comma-separated list up to and including the closing `>`.
  template <typename Entry>
  bool angle_list(Cursor& c, Entry&& entry) {
    for (;;) {
      if (eat_punct(c, '>')) return true;
      if (at_end(c)) return fail(c, "expected `>`");
      if (!entry()) return false;
      if (eat_punct(c, ',')) continue;
      if (eat_punct(c, '>')) return true;
      return fail(c, "expected `>`");
    }
  }
  // Descends through invisible groups that hold exactly one tree.
  std::uint32_t unwrap_none(std::uint32_t i) const;
  // An identifier usable as a name (raw, or not a strict keyword), possibly
  // in an invisible group; its input index.
  std::uint32_t name_at(std::uint32_t i) const;
  bool eat_name(Cursor& c, std::uint32_t* out, bool allow_underscore = false);
  // Trees of a lifetime at tree k: 2 for `'a`, 1 for an invisible group
  // holding one, 0 for none.
  unsigned lifetime_len(const Cursor& c, unsigned k = 0) const;
  bool eat_lifetime(Cursor& c);

  bool fail(const Cursor& c, Text msg);
  bool fail_at(std::uint32_t i, Text msg);
  bool too_deep(const Cursor& c);

  // --- parser_attributes.cpp: expressions, attributes, visibility ---------
  // A balanced run up to a top-level `;` (or also `,`): an expression.
  void skip_expr(Cursor& c, bool stop_at_comma);
  bool expr(Cursor& c, bool stop_at_comma, TokenRange* out);
  bool attributes(Cursor& c, Array<Attribute>* outer);
  bool visibility(Cursor& c, TokenRange& range, bool& has);
  bool is_item_keyword(std::uint32_t i) const;

  // --- parser.cpp: items, functions ---------------------------------------
  bool item(Cursor& c, Context context, Item& out);
  bool function_item(Cursor& c, FunctionItem& out);
  bool function(Cursor& c, FunctionItem& f, bool require_body);
  // Whether the trees from k on begin a function header.
  bool fn_start(const Cursor& c, unsigned k) const;

  // --- parser_items.cpp, parser_modules.cpp: the other item kinds -------
  bool dispatch(Cursor& c, Context context, Item& out);
  bool static_item(Cursor& c, StaticItem& st, bool& complete);
  bool simple_path(Cursor& c);

  // --- parser_types.cpp, parser_generics.cpp: types and generics --------
  bool type(Cursor& c, bool allow_plus);
  bool type_path(Cursor& c);
  bool generic_args(Cursor& c);
  bool generic_params(Cursor& c);
  bool bounds(Cursor& c, bool allow_plus, bool required);
  bool where_clause(Cursor& c);
  bool fn_pointer(Cursor& c);

  // Counts one nesting level for as long as it lives.
  class Nest {
   public:
    explicit Nest(Parser& p) : p_(p) { ++p_.depth_; }
    ~Nest() { --p_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    Parser& p_;
  };

 private:
  // parser_attributes.cpp
  bool attribute(Cursor& c, Array<Attribute>* outer);
  bool attribute_path(std::uint32_t group, Attribute& attr);
  bool collect_path(Cursor& c, Array<std::uint32_t>& path);
  bool none_group_is_vis(std::uint32_t i, bool& has);
  bool vis_restriction(std::uint32_t group, bool& is_restriction);

  // parser.cpp
  bool fn_qualifiers(Cursor& c, FunctionItem& f);
  bool fn_params(std::uint32_t group, FunctionItem& f);
  bool fn_param(Cursor& c, bool& variadic);
  bool receiver(Cursor& c, bool& matched);
  bool typed_pattern(Cursor& c, std::uint32_t colon, bool& variadic);
  bool fn_body(Cursor& c, FunctionItem& f, bool require_body);

  // parser_items.cpp, parser_modules.cpp
  bool unsafe_able_item(Cursor& c, Item& out);
  bool keyword_item(Cursor& c, Item& out);
  bool const_item(Cursor& c);
  bool struct_item(Cursor& c);
  bool union_item(Cursor& c);
  bool enum_item(Cursor& c);
  bool field_prefix(Cursor& in);
  bool optional_value(Cursor& in);
  bool named_fields(std::uint32_t group);
  bool tuple_fields(std::uint32_t group);
  bool type_alias(Cursor& c);
  bool trait_item(Cursor& c, Item& out);
  bool impl_item(Cursor& c);
  bool impl_has_generics(const Cursor& c) const;
  bool mod_item(Cursor& c);
  bool use_item(Cursor& c);
  bool use_tree(Cursor& c);
  bool use_list(Cursor& c);
  bool extern_crate(Cursor& c);
  bool extern_block(Cursor& c);
  bool item_body(std::uint32_t group, Context context);
  bool macro_body(Cursor& c);
  bool macro_rules(Cursor& c);
  bool macro_2(Cursor& c);
  bool macro_invocation(Cursor& c);
  bool generics_and_where(Cursor& c);
  bool path_segment(Cursor& c);

  // parser_types.cpp, parser_generics.cpp
  bool keyword_or_path_type(Cursor& c, bool allow_plus);
  bool paren_type(Cursor& c, bool allow_plus);
  bool array_type(Cursor& c);
  bool qualified_path(Cursor& c);
  bool path_tail(Cursor& c);
  unsigned segment_len(const Cursor& c, unsigned k) const;
  bool segment_args(Cursor& c);
  bool fn_sugar(Cursor& c);
  bool generic_arg(Cursor& c);
  bool const_arg(Cursor& c);
  bool generic_param(Cursor& c);
  bool bound(Cursor& c);
  bool bound_start(const Cursor& c, unsigned k) const;
  bool bound_modifiers(Cursor& c);
  bool where_predicate(Cursor& c);
  bool fn_pointer_params(std::uint32_t group);
  bool plus_bounds(Cursor& c, bool allow_plus);

  // The outer attributes of one item and of an item inside it, in one list.
  Span<const Attribute> joined(Span<const Attribute> outer, Span<const Attribute> inner);

  TokenView s_;
  Arena& arena_;
  ParseError err_;
  bool failed_ = false;
  int depth_ = 0;
};

}  // namespace welm::parser_detail
