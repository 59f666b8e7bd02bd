// The registration static every expansion writes (registration.rs.in): the
// static in the constructor section whose value is the start-up function.
#pragma once

#include "output/pieces.h"

namespace welm {

struct Registration {
  Piece retention;  // retention.h
  Piece sections;   // priority_sections.h: registration_section_attributes
  Piece name;       // of the static and of its start-up function
  Piece type;       // the start-up function's type
  Piece functions;  // the start-up function and what it needs
};

// The static, with its section attributes in front of it.
Piece registration_static(Pieces& p, const Registration& r);

}  // namespace welm
