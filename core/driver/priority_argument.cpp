// The priority argument: see priority_argument.h.
#include "driver/priority_argument.h"

#include <string>
#include <string_view>

#include "blocks/priority_sections.h"
#include "driver/messages.h"
#include "syntax/token_predicates.h"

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
// `_` separators), saturated above kHighestPriority; nullopt for any other
// literal, a suffixed one included.
std::optional<std::uint32_t> integer_value(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0') {
    char prefix = text[1];
    if (prefix == 'x') base = 16;
    if (prefix == 'o') base = 8;
    if (prefix == 'b') base = 2;
    if (base != 10) text.remove_prefix(2);
  }
  std::uint32_t value = 0;
  bool any_digit = false;
  for (char c : text) {
    if (c == '_') continue;
    int d = digit_value(c);
    if (d >= base) return std::nullopt;
    any_digit = true;
    if (value <= kHighestPriority)
      value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  if (!any_digit) return std::nullopt;
  return value;
}

PriorityArgument refused(std::string_view message, const Token& first, const Token& last) {
  PriorityArgument out;
  out.error = ParseError{std::string(message), first.source, last.source};
  return out;
}

}  // namespace

PriorityArgument read_priority_argument(const TokenStream& arguments) {
  if (arguments.size() < 2 || !is_word(arguments[0], "priority") || !is_punct(arguments[1], '=')) {
    return {};
  }
  if (arguments.size() == 2) {
    return refused(messages::kPriorityValue, arguments[0], arguments[1]);
  }
  const Token& value = arguments[2];
  std::optional<std::uint32_t> number;
  if (value.kind == TokenKind::Literal) number = integer_value(value.text);
  if (!number) return refused(messages::kPriorityValue, value, value);
  if (*number < kLowestPriority || *number > kHighestPriority) {
    return refused(messages::kPriorityRange, value, value);
  }
  if (arguments.size() > 3) {
    return refused(messages::kPriorityTrailing, arguments[3], arguments.back());
  }
  PriorityArgument out;
  out.priority = *number;
  return out;
}

}  // namespace welm
