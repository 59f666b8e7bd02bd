// The registration static every expansion writes (registration.rs.in): the
// static in the constructor section whose value is the start-up function.
#pragma once

#include "syntax/pieces.h"

namespace welm {

struct Registration {
  TokenRange retention;  // retention.h
  TokenRange name;       // of the static and of its start-up function
  TokenRange type;       // the start-up function's type
  TokenRange functions;  // the start-up function and what it needs
};

// The static, with the constructor section attributes in front of it.
TokenRange registration_static(Pieces& p, const Registration& r);

}  // namespace welm
