// The priority argument: see priority_argument.h.
#include "driver/priority_argument.h"

#include "blocks/messages.h"
#include "blocks/priority_sections.h"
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
PriorityArgument refused(Text message, TokenView arguments, std::uint32_t first,
                         std::uint32_t last) {
  PriorityArgument out;
  out.error = ParseError{message, arguments[first].source, arguments[last].source};
  return out;
}

// The end of the first argument: the first comma outside a group, or the end.
std::uint32_t first_argument_end(TokenView arguments) {
  const auto count = static_cast<std::uint32_t>(arguments.size());
  std::uint32_t i = 0;
  while (i < count && !is_punct(arguments[i], ',')) i = next_tree(arguments, i);
  return i;
}

}  // namespace

PriorityArgument read_priority_argument(TokenView arguments) {
  if (arguments.empty() || !is_word(arguments[0], "priority")) return {};
  const auto count = static_cast<std::uint32_t>(arguments.size());
  // `priority: 150`, `priority`, `priority 150`, `priority =`: the whole
  // argument.
  if (count < 3 || !is_punct(arguments[1], '=') || is_punct(arguments[2], ',')) {
    const std::uint32_t end = first_argument_end(arguments);
    return refused(messages::kPriorityValue, arguments, 0, last_tree(arguments, {0, end}));
  }
  const Token& value = arguments[2];
  Optional<std::uint32_t> number;
  if (value.kind == TokenKind::Literal) number = integer_value(value.text);
  if (!number) return refused(messages::kPriorityValue, arguments, 2, 2);
  if (*number < kLowestPriority || *number > kHighestPriority) {
    return refused(messages::kPriorityRange, arguments, 2, 2);
  }
  if (count > 3) {
    return refused(messages::kPriorityTrailing, arguments, 3, last_tree(arguments, {3, count}));
  }
  PriorityArgument out;
  out.priority = *number;
  return out;
}

}  // namespace welm
