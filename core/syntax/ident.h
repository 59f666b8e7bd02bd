// An identifier the expansions write: a name and whether it is written raw.
#pragma once

#include <string_view>

namespace welm {

struct ParsedIdent {
  std::string_view name;  // without the r# prefix
  bool is_raw = false;
};

}  // namespace welm
