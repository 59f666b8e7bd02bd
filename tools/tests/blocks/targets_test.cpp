// The conditions targets.h derives from the rows of targets.def, where the
// goldens do not reach: a column value that no row has.
#include "blocks/targets.h"

#include <gtest/gtest.h>

#include <string>

namespace welm {
namespace {

std::string spelled(const Condition& c) {
  std::string out;
  for (std::uint32_t i = 0; i < c.count; ++i) {
    const TemplateToken& t = c.tokens[i];
    if (t.op == TemplateOp::Open) {
      out += "(";
    } else if (t.op == TemplateOp::Close) {
      out += ")";
    } else {
      out += std::string(t.chars, t.size);
    }
  }
  return out;
}

// A condition that selects no row is `any()`, which is false, so a template
// that writes `#[cfg(«it»)]` stays valid when no target has the property.
TEST(Targets, NoRowIsFalse) {
  constexpr Condition none = targets_condition([](const Target&) { return false; });
  EXPECT_EQ(spelled(none), "any()");
  constexpr Condition terms = target_terms([](const Target&) { return false; });
  EXPECT_EQ(terms.count, 0u);
}

// One row is its term alone; the WasmOs rows of a condition make one term.
TEST(Targets, RowsMakeTerms) {
  constexpr Condition windows =
      targets_condition([](const Target& t) { return t.cfg == "windows"; });
  EXPECT_EQ(spelled(windows), "windows");
  constexpr Condition wasi = targets_condition([](const Target& t) { return t.cfg == "\"wasi\""; });
  EXPECT_EQ(spelled(wasi), "all(target_family=\"wasm\",any(target_os=\"wasi\"))");
  constexpr Condition two = targets_condition(
      [](const Target& t) { return t.cfg == "\"haiku\"" || t.cfg == "\"wasi\""; });
  EXPECT_EQ(spelled(two),
            "any(target_os=\"haiku\",all(target_family=\"wasm\",any(target_os=\"wasi\")))");
}

}  // namespace
}  // namespace welm
