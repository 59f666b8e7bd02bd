// The registration static: see registration.h.
#include "blocks/registration.h"

#include "blocks/registration.rs.inc"

namespace welm {

Piece registration_static(Pieces& p, const Registration& r) {
  using T = templates::Registration;
  Holes<T> h;
  // The caller has already built the five pieces; they are only placed here, so a hole added to
  // the template needs both a field in Registration and a line here.
  h[T::retention] = r.retention;
  h[T::sections] = r.sections;
  h[T::name] = r.name;
  h[T::ty] = r.type;
  h[T::functions] = r.functions;
  return p.fill(h);
}

}  // namespace welm
