// The keyword sets: see keywords.h.
#include "tokens/keywords.h"

#include <cstddef>

namespace welm {

namespace {

struct Keyword {
  Text word;
  KeywordSet set;
};

constexpr Keyword kKeywords[] = {
#define WELM_KEYWORD(word, set) {word, KeywordSet::set},
#include "tokens/keywords.def"
#undef WELM_KEYWORD
};

constexpr std::size_t kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);

constexpr bool keywords_sorted() {
  for (std::size_t i = 1; i < kKeywordCount; ++i) {
    // The comparison is strict, so a word listed twice fails the check as well.
    if (!(kKeywords[i - 1].word < kKeywords[i].word)) return false;
  }
  return true;
}
// find_keyword's binary search depends on this order, so a misplaced entry stops the build instead
// of making lookups miss.
static_assert(keywords_sorted(), "keywords.def must stay sorted");

// The entry for `word`, or nullptr.
const Keyword* find_keyword(Text word) {
  std::size_t lo = 0;
  std::size_t hi = kKeywordCount;
  // Finds the first entry not less than `word`: entries before `lo` are less, those from `hi` on
  // are not.
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (kKeywords[mid].word < word) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // `lo` equals the count when every keyword is less than `word`, so the bound is tested before
  // the entry is read.
  return lo < kKeywordCount && kKeywords[lo].word == word ? &kKeywords[lo] : nullptr;
}

}  // namespace

KeywordSet keyword_set(Text word) {
  const Keyword* k = find_keyword(word);
  return k != nullptr ? k->set : KeywordSet::None;
}

}  // namespace welm
