// The text sections: see text_sections.h.
#include "blocks/text_sections.h"

#include "blocks/targets.h"
#include "blocks/text_sections.rs.inc"

namespace welm {

namespace {

// T names the template, which must have a hole called targets; the same condition fills it for
// start-up and exit functions, so the two cannot drift apart.
template <typename T>
Piece text_section(Pieces& p) {
  Holes<T> h;
  h[T::targets] = condition(p, kTextSectionTargets);
  return p.fill(h);
}

}  // namespace

Piece startup_text_section(Pieces& p) { return text_section<templates::StartupTextSection>(p); }

Piece exit_text_section(Pieces& p) { return text_section<templates::ExitTextSection>(p); }

}  // namespace welm
