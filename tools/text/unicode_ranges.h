// Sorted tables of Unicode code point ranges, as the generated tables in
// unicode_xid_tables.inc are written, and the lookup in them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace welm {

struct UnicodeRange {
  std::uint32_t lo;
  std::uint32_t hi;
};

template <std::size_t N>
bool in_ranges(const UnicodeRange (&table)[N], char32_t c) {
  // First range whose upper bound is not below c; c is in the table exactly
  // when that range also starts at or below c.
  const UnicodeRange* it =
      std::lower_bound(std::begin(table), std::end(table), static_cast<std::uint32_t>(c),
                       [](const UnicodeRange& r, std::uint32_t v) { return r.hi < v; });
  return it != std::end(table) && it->lo <= c;
}

}  // namespace welm
