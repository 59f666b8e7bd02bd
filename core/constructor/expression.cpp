// An expression with its invisible groups kept as operands: see expression.h.
#include "constructor/expression.h"

#include "tokens/token_predicates.h"
#include "tokens/token_walk.h"

namespace welm {

namespace {

// Past this nesting depth of invisible groups the rest is copied as it
// stands: it bounds the recursion for any input.
constexpr int kMaxOperandDepth = 128;

enum : std::uint8_t {
  // An invisible group written in parentheses.
  kOperandParens = 1,
  // An invisible group rebuilt, for a group inside it that gets them.
  kOperandRebuild = 2,
};

// Whether the invisible group at `group` holds more than one tree, looking
// through invisible groups that only wrap another one (`⟦⟦1 + 2⟧⟧`).
bool is_compound_operand(TokenView input, std::uint32_t group) {
  for (int n = 0; n < kMaxOperandDepth; ++n) {
    TokenRange inner{group + 1, input[group].end};
    if (inner.empty()) return false;
    if (!is_one_tree(input, inner)) return true;
    if (!is_invisible_group(input[inner.begin])) return false;
    group = inner.begin;
  }
  return false;
}

class ExpressionWriter {
 public:
  ExpressionWriter(TokenBuilder& b, TokenView input, TokenRange range, Arena& arena)
      : b_(b), input_(input), range_(range), arena_(arena), flags_(arena) {}

  void write() {
    if (!flags_.resize(range_.end - range_.begin)) return;
    mark();
    write_trees(range_, 0);
  }

 private:
  std::uint8_t& flag(std::uint32_t i) { return flags_[i - range_.begin]; }

  // One pass over the invisible groups (delimited groups are copied whole
  // and keep theirs): which get parentheses, and which are rebuilt to reach
  // one that does.
  void mark() {
    auto visit = [&](std::uint32_t i, const OpenGroups& open) {
      if (!is_invisible_group(input_[i]) || open.size() >= kMaxOperandDepth) return false;
      const std::uint32_t parent_end = open.empty() ? range_.end : input_[open.back()].end;
      const std::uint32_t parent_begin = open.empty() ? range_.begin : open.back() + 1;
      if (!is_one_tree(input_, TokenRange{parent_begin, parent_end}) &&
          is_compound_operand(input_, i)) {
        flag(i) |= kOperandParens;
        for (std::size_t k = open.size(); k > 0 && (flag(open[k - 1]) & kOperandRebuild) == 0;
             --k) {
          flag(open[k - 1]) |= kOperandRebuild;
        }
      }
      return true;
    };
    walk_tokens(input_, range_.begin, range_.end, arena_, visit, [](std::uint32_t) {});
  }

  void write_trees(TokenRange range, int depth) {
    for (std::uint32_t i = range.begin; i < range.end; i = next_tree(input_, i)) {
      if ((flag(i) & kOperandParens) != 0) {
        b_.group(Delimiter::Parenthesis, [&] { write_group(i, depth); });
      } else {
        write_group(i, depth);
      }
    }
  }

  void write_group(std::uint32_t i, int depth) {
    if ((flag(i) & kOperandRebuild) == 0 || depth >= kMaxOperandDepth) {
      return b_.copy_tree(input_, i);
    }
    std::size_t open = b_.size();
    b_.group(Delimiter::None, [&] { write_trees(TokenRange{i + 1, input_[i].end}, depth + 1); });
    b_.set_origin(open, SpanOrigin::InputSpan, i);
  }

  TokenBuilder& b_;
  TokenView input_;
  TokenRange range_;
  Arena& arena_;
  Array<std::uint8_t> flags_;
};

}  // namespace

void write_expression(TokenBuilder& b, TokenView input, TokenRange range, Arena& arena) {
  if (range.empty()) return;
  ExpressionWriter(b, input, range, arena).write();
}

}  // namespace welm
