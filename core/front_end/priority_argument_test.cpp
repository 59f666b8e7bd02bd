// Which arguments are a priority, which values are taken, and where a
// refused one is reported. The expansions themselves are in the golden
// corpus (priority.txt).
#include "front_end/priority_argument.h"

#include <gtest/gtest.h>

#include <string_view>
#include <variant>

#include "front_end/messages.h"
#include "syntax/lexer.h"

namespace welm {
namespace {

// Checks the reading of a priority argument through a table of argument texts. A row's text is
// lexed, the tokens go to read_priority_argument, and the result is compared with the row's
// priority and error. Rows with neither a priority nor a message are arguments that are not taken
// as a priority at all, which is different from a priority that is refused.
struct Case {
  std::string_view arguments;
  std::uint32_t priority;             // 0: none
  std::string_view message;           // empty: no error
  // Token indexes, both inclusive. In "priority = 100" the number is token 2, so first and last
  // are 2. A group counts as one token followed by its contents, with no token for its close: in
  // "priority = 200, x = (1)" the comma is 3, the group 6 and the 1 inside it 7.
  std::uint32_t first = 0, last = 0;  // the error's tokens
};

// The accepted values pin both ends of the range, 101 and 65534, with 100 and 65535 refused just
// outside. 4294967496 is 2^32 + 200, so a 32-bit wrap would read it as an acceptable 200.
TEST(PriorityArgument, ReadsOnlyPriorityEqualsAnIntegerInRange) {
  const Case cases[] = {
      {.arguments = "", .priority = 0, .message = {}},
      {.arguments = "priority", .priority = 0, .message = {}},
      {.arguments = "priority(200)", .priority = 0, .message = {}},
      {.arguments = "r#priority = 200", .priority = 0, .message = {}},
      {.arguments = "order = 200", .priority = 0, .message = {}},
      {.arguments = "x, priority = 200", .priority = 0, .message = {}},
      {.arguments = "priority = 101", .priority = 101, .message = {}},
      {.arguments = "priority = 65534", .priority = 65534, .message = {}},
      {.arguments = "priority = 1_000", .priority = 1000, .message = {}},
      {.arguments = "priority = 0x1F4", .priority = 500, .message = {}},
      {.arguments = "priority = 0o777", .priority = 511, .message = {}},
      {.arguments = "priority = 0b1100_1000", .priority = 200, .message = {}},
      {.arguments = "priority = 0200", .priority = 200, .message = {}},
      {.arguments = "priority = 100",
       .priority = 0,
       .message = messages::kPriorityRange,
       .first = 2,
       .last = 2},
      {.arguments = "priority = 65535",
       .priority = 0,
       .message = messages::kPriorityRange,
       .first = 2,
       .last = 2},
      // Saturated, not wrapped round into the range.
      {.arguments = "priority = 4294967496",
       .priority = 0,
       .message = messages::kPriorityRange,
       .first = 2,
       .last = 2},
      {.arguments = "priority = 200i32",
       .priority = 0,
       .message = messages::kPriorityValue,
       .first = 2,
       .last = 2},
      {.arguments = "priority = 2e3",
       .priority = 0,
       .message = messages::kPriorityValue,
       .first = 2,
       .last = 2},
      {.arguments = "priority = 'a'",
       .priority = 0,
       .message = messages::kPriorityValue,
       .first = 2,
       .last = 2},
      {.arguments = "priority = (200)",
       .priority = 0,
       .message = messages::kPriorityValue,
       .first = 2,
       .last = 2},
      {.arguments = "priority =",
       .priority = 0,
       .message = messages::kPriorityValue,
       .first = 0,
       .last = 1},
      {.arguments = "priority = 200, x = (1)",
       .priority = 0,
       .message = messages::kPriorityTrailing,
       .first = 3,
       .last = 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    TextArena arena;
    auto lexed = lex(c.arguments, arena);
    // Stops the whole test, later rows included, because std::get below would throw if the lexer
    // had returned its other alternative.
    ASSERT_TRUE(std::holds_alternative<TokenStream>(lexed));
    PriorityArgument got = read_priority_argument(std::get<TokenStream>(lexed));
    // Compared for refused rows too: they expect 0, so an error must not leave a usable priority
    // beside it.
    EXPECT_EQ(got.priority, c.priority);
    if (c.message.empty()) {
      EXPECT_FALSE(got.error.has_value());
      continue;
    }
    // An ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(got.error.has_value());
    EXPECT_EQ(got.error->message, c.message);
    EXPECT_EQ(got.error->first, c.first);
    EXPECT_EQ(got.error->last, c.last);
  }
}

}  // namespace
}  // namespace welm
