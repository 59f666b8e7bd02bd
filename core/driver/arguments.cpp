// The attribute's arguments: see arguments.h.
#include "driver/arguments.h"

#include "blocks/messages.h"
#include "tokens/token_predicates.h"
#include "tokens/token_range.h"

namespace welm {

namespace {

static_assert(kLowestPriority == 101 && kHighestPriority == 65534,
              "the priority messages name the range");

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The value of an unsuffixed integer literal (decimal, 0x, 0o or 0b, with
// `_` separators), saturated above kHighestPriority; nothing for any other
// literal, a suffixed one included.
Optional<std::uint32_t> integer_value(Text text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0') {
    char prefix = text[1];
    if (prefix == 'x') base = 16;
    if (prefix == 'o') base = 8;
    if (prefix == 'b') base = 2;
    if (base != 10) text = text.slice(2);
  }
  std::uint32_t value = 0;
  bool any_digit = false;
  for (char c : text) {
    if (c == '_') continue;
    int d = digit_value(c);
    if (d >= base) return {};
    any_digit = true;
    if (value <= kHighestPriority)
      value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  if (!any_digit) return {};
  return value;
}

// The refusal of the arguments' trees from `first` to `last`; the error
// names them by their `source`, so it points at them.
ParseError argument_refusal(Text message, TokenView tokens, std::uint32_t first,
                            std::uint32_t last) {
  return ParseError{message, tokens[first].source, tokens[last].source};
}

// The end of the first argument: the first comma outside a group, or the end.
std::uint32_t first_argument_end(TokenView tokens) {
  const auto count = static_cast<std::uint32_t>(tokens.size());
  std::uint32_t i = 0;
  while (i < count && !is_punct(tokens[i], ',')) i = next_tree(tokens, i);
  return i;
}

// `priority = N`: the arguments, which begin with the word `priority`.
Optional<ParseError> read_priority(TokenView tokens, Arguments& arguments) {
  const auto count = static_cast<std::uint32_t>(tokens.size());
  // `priority: 150`, `priority`, `priority 150`, `priority =`: the whole
  // argument.
  if (count < 3 || !is_punct(tokens[1], '=') || is_punct(tokens[2], ',')) {
    const std::uint32_t end = first_argument_end(tokens);
    return argument_refusal(messages::kPriorityValue, tokens, 0, last_tree(tokens, {0, end}));
  }
  const Token& value = tokens[2];
  Optional<std::uint32_t> number;
  if (value.kind == TokenKind::Literal) number = integer_value(value.text);
  if (!number) return argument_refusal(messages::kPriorityValue, tokens, 2, 2);
  if (*number < kLowestPriority || *number > kHighestPriority) {
    return argument_refusal(messages::kPriorityRange, tokens, 2, 2);
  }
  if (count > 3) {
    return argument_refusal(messages::kPriorityTrailing, tokens, 3, last_tree(tokens, {3, count}));
  }
  arguments.priority = *number;
  return {};
}

// An argument's rule: the word the arguments begin with, and what reads
// them into the record, or refuses them.
struct ArgumentRule {
  Text word;
  Optional<ParseError> (*read)(TokenView tokens, Arguments& arguments);
};

constexpr ArgumentRule kArgumentRules[] = {
    {"priority", read_priority},
};

}  // namespace

ReadArguments read_arguments(TokenView tokens) {
  ReadArguments out;
  if (tokens.empty()) return out;
  for (const ArgumentRule& rule : kArgumentRules) {
    if (is_word(tokens[0], rule.word)) {
      out.error = rule.read(tokens, out.arguments);
      break;
    }
  }
  return out;
}

}  // namespace welm
