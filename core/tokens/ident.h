// An identifier the expansions write: a name and whether it is written raw.
#pragma once

#include "support/text.h"

namespace welm {

struct ParsedIdent {
  Text name;  // without the r# prefix
  bool is_raw = false;
};

}  // namespace welm
