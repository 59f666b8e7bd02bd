// Which arguments are a priority, which values are taken, and where a
// refused one is reported. The expansions themselves are in the golden
// corpus (priority.txt).
#include "driver/arguments.h"

#include <gtest/gtest.h>

#include <string_view>
#include <variant>

#include "blocks/messages.h"
#include "text/lexer.h"

namespace welm {
namespace {

struct Case {
  std::string_view arguments;
  std::uint32_t priority;             // 0: none
  std::string_view message;           // empty: no error
  std::uint32_t first = 0, last = 0;  // the error's tokens
};

TEST(Arguments, PriorityTakesOnlyPriorityEqualsAnIntegerInRange) {
  const Case cases[] = {
      {"", 0, {}},
      {"r#priority = 200", 0, {}},
      {"priorities = 200", 0, {}},
      {"order = 200", 0, {}},
      {"x, priority = 200", 0, {}},
      {"priority = 101", 101, {}},
      {"priority = 65534", 65534, {}},
      {"priority = 1_000", 1000, {}},
      {"priority = 0x1F4", 500, {}},
      {"priority = 0o777", 511, {}},
      {"priority = 0b1100_1000", 200, {}},
      {"priority = 0200", 200, {}},
      {"priority = 100", 0, messages::kPriorityRange, 2, 2},
      {"priority = 65535", 0, messages::kPriorityRange, 2, 2},
      // Saturated, not wrapped round into the range.
      {"priority = 4294967496", 0, messages::kPriorityRange, 2, 2},
      {"priority = 200i32", 0, messages::kPriorityValue, 2, 2},
      {"priority = 2e3", 0, messages::kPriorityValue, 2, 2},
      {"priority = 'a'", 0, messages::kPriorityValue, 2, 2},
      {"priority = (200)", 0, messages::kPriorityValue, 2, 2},
      // Not `priority = value`: the whole argument, up to a comma.
      {"priority =", 0, messages::kPriorityValue, 0, 1},
      {"priority", 0, messages::kPriorityValue, 0, 0},
      {"priority: 150", 0, messages::kPriorityValue, 0, 2},
      {"priority 150", 0, messages::kPriorityValue, 0, 1},
      {"priority(200)", 0, messages::kPriorityValue, 0, 1},
      {"priority::x = 200", 0, messages::kPriorityValue, 0, 5},
      {"priority: (1, 2), used", 0, messages::kPriorityValue, 0, 2},
      {"priority = , used", 0, messages::kPriorityValue, 0, 1},
      // What follows the value, to its last tree.
      {"priority = 200, x = (1)", 0, messages::kPriorityTrailing, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Arena arena;
    auto lexed = lex(c.arguments, arena);
    ASSERT_TRUE(lexed.ok());
    ReadArguments got = read_arguments(lexed.value());
    EXPECT_EQ(got.arguments.priority ? *got.arguments.priority : 0, c.priority);
    if (c.message.empty()) {
      EXPECT_FALSE(got.error);
      continue;
    }
    ASSERT_TRUE(got.error);
    EXPECT_EQ(got.error->message, c.message);
    EXPECT_EQ(got.error->first, c.first);
    EXPECT_EQ(got.error->last, c.last);
  }
}

}  // namespace
}  // namespace welm
