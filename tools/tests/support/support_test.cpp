// The core's own vocabulary: texts, the arena and what grows in it, and the
// rule that keeps the core to cheap headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/arena.h"
#include "support/array.h"
#include "support/result.h"
#include "support/standard.h"
#include "support/text.h"
#include "support/text_builder.h"

namespace welm {
namespace {

// Texts compare and order in constant expressions too: the keyword and
// target tables rely on it.
static_assert(Text("abc") == Text("abc") && Text("abc") != Text("abd"));
static_assert(Text("ab") < Text("abc") && Text("abc") < Text("abd") && !(Text("b") < Text("a")));
static_assert(Text("a\x01") < Text("a\xff"));
static_assert(Text("hello").slice(1, 3) == Text("ell") && Text("hello").slice(3) == Text("lo"));
static_assert(Text("hi").slice(5, 1).empty() && Text("hello").find('l') == 2);
static_assert(Text("hi").find('x') == Text::kNotFound);

TEST(Text, ViewsOfStandardStrings) {
  const std::string s("a\0b", 3);
  const Text t = s;
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t.data(), s.data());
  EXPECT_TRUE(t == Text("a\0b"));
  EXPECT_FALSE(t == Text("a"));
}

// Chunks that run out after `left` more are taken; counts what is out.
struct CountedSource {
  int left = 1 << 30;
  int out = 0;
  ChunkSource source{[](void* context, std::size_t bytes) -> void* {
                       auto* self = static_cast<CountedSource*>(context);
                       if (self->left-- <= 0) return nullptr;
                       ++self->out;
                       return std::malloc(bytes);
                     },
                     [](void* context, void* chunk) {
                       --static_cast<CountedSource*>(context)->out;
                       std::free(chunk);
                     },
                     this};
};

TEST(Arena, AlignsGrowsInPlaceAndGivesEverythingBack) {
  CountedSource counted;
  {
    Arena arena(256, &counted.source);
    auto* c = static_cast<char*>(arena.allocate(1, 1));
    auto* d = static_cast<double*>(arena.allocate(sizeof(double), alignof(double)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % alignof(double), 0u);
    // The last block grows where it is while the chunk has room, and moves
    // with its contents when it has not.
    auto* block = static_cast<char*>(arena.allocate(16, 1));
    std::memset(block, 'x', 16);
    EXPECT_EQ(arena.grow(block, 16, 64, 1), block);
    auto* moved = static_cast<char*>(arena.grow(block, 64, 250, 1));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    EXPECT_EQ(std::string(moved, 16), std::string(16, 'x'));
    // A large block has a chunk of its own; growing it gives the old back.
    auto* large = static_cast<char*>(arena.allocate(1000, 1));
    std::memset(large, 'y', 1000);
    const int before = counted.out;
    auto* larger = static_cast<char*>(arena.grow(large, 1000, 5000, 1));
    EXPECT_EQ(counted.out, before);
    EXPECT_EQ(std::string(larger, 1000), std::string(1000, 'y'));
    EXPECT_EQ(keep(arena, "kept"), Text("kept"));
    EXPECT_FALSE(arena.failed());
  }
  EXPECT_EQ(counted.out, 0);
}

TEST(Arena, AFailedRequestFailsEveryLaterOne) {
  CountedSource counted;
  counted.left = 1;
  Arena arena(64, &counted.source);
  EXPECT_NE(arena.allocate(8, 8), nullptr);
  EXPECT_EQ(arena.allocate(1000, 8), nullptr);
  EXPECT_TRUE(arena.failed());
  // Even a request the first chunk still has room for.
  EXPECT_EQ(arena.allocate(8, 8), nullptr);
  EXPECT_TRUE(keep(arena, "x").empty());
  Arena huge;
  EXPECT_EQ(huge.allocate(static_cast<std::size_t>(-1) - 8, 8), nullptr);
  EXPECT_TRUE(huge.failed());
}

std::vector<int> values(const Array<int>& a) { return std::vector<int>(a.begin(), a.end()); }

TEST(Array, GrowsInsertsAndAppendsItsOwnValues) {
  Arena arena(128);
  Array<int> a(arena);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(a.push_back(i));
  EXPECT_EQ(a.size(), 100u);
  EXPECT_EQ(a[99], 99);
  // Its own first half, appended while the array grows.
  Array<int> b(arena, Span<const int>(a.data(), 3));
  ASSERT_TRUE(b.append(Span<const int>(b.data(), 3)));
  EXPECT_EQ(values(b), (std::vector<int>{0, 1, 2, 0, 1, 2}));
  ASSERT_TRUE(b.insert(1, Span<const int>(b.data() + 4, 2)));
  EXPECT_EQ(values(b), (std::vector<int>{0, 1, 2, 1, 2, 0, 1, 2}));
  ASSERT_TRUE(b.insert(0, Span<const int>(b.data(), 1)));
  EXPECT_EQ(values(b), (std::vector<int>{0, 0, 1, 2, 1, 2, 0, 1, 2}));
  Array<int> c = b.copy();
  c[0] = 7;
  EXPECT_EQ(b[0], 0);
  Array<int> d = welm::move(c);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(d[0], 7);
  // New values are value-initialized.
  struct Record {
    int kind = 3;
    char text = 'x';
  };
  Array<Record> records(arena);
  ASSERT_TRUE(records.resize(20));
  EXPECT_EQ(records[19].kind, 3);
  EXPECT_EQ(records[19].text, 'x');
}

TEST(Array, StaysAsItWasWhenTheArenaRunsOut) {
  CountedSource counted;
  counted.left = 1;
  Arena arena(64, &counted.source);
  Array<int> a(arena);
  int pushed = 0;
  while (a.push_back(pushed)) ++pushed;
  EXPECT_TRUE(arena.failed());
  EXPECT_EQ(a.size(), static_cast<std::size_t>(pushed));
  for (int i = 0; i < pushed; ++i) EXPECT_EQ(a[static_cast<std::size_t>(i)], i);
  EXPECT_FALSE(a.resize(1000));
  EXPECT_FALSE(a.append(Span<const int>(a.data(), a.size())));
  EXPECT_EQ(a.size(), static_cast<std::size_t>(pushed));
  // A size past any memory fails the arena too, as a request it cannot meet.
  Arena plenty;
  Array<std::uint64_t> huge(plenty);
  EXPECT_FALSE(huge.reserve(static_cast<std::size_t>(-1) / 4));
  EXPECT_TRUE(plenty.failed());
  // An array without an arena only takes what has room.
  Array<int> none;
  EXPECT_FALSE(none.push_back(1));
  EXPECT_TRUE(none.empty());
}

TEST(TextBuilder, BuildsInTheArena) {
  Arena arena(16);
  TextBuilder b(arena);
  for (int i = 0; i < 10; ++i) b += "ab";
  b += '!';
  EXPECT_EQ(b.text(), Text("abababababababababab!"));
}

TEST(Result, HoldsAValueOrAnError) {
  const Result<int, Text> ok = 3;
  const Result<int, Text> error = Text("no");
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), 3);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error(), Text("no"));
  EXPECT_FALSE(Optional<int>());
  EXPECT_EQ(*Optional<int>(4), 4);
}

// Every header the core includes is its own or one of these, each measured
// to cost next to nothing (CONTRIBUTING.md, "What the core costs"): a
// standard container slipping into one header would be paid in every unit.
TEST(HeaderBudget, TheCoreIncludesOnlyCheapStandardHeaders) {
  const std::set<std::string> allowed = {"cstddef", "cstdint",  "cstring", "cstdlib",
                                         "new",     "stddef.h", "stdint.h"};
  const std::regex include(R"(^\s*#\s*include\s*<([^>]+)>)");
  const std::filesystem::path core = std::filesystem::path(WELM_SOURCE_DIR) / "core";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(core)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp" && ext != ".inc" && ext != ".def") continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_search(line, m, include)) {
        EXPECT_TRUE(allowed.count(m[1].str()) != 0)
            << entry.path().string() << " includes <" << m[1].str() << ">";
      }
    }
  }
  EXPECT_GT(files, 20);
}

}  // namespace
}  // namespace welm
