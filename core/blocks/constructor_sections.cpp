// The constructor section attributes: see constructor_sections.h.
#include "blocks/constructor_sections.h"

#include "blocks/constructor_sections.rs.inc"
#include "blocks/targets.h"

namespace welm {

namespace {

// One attribute's condition and section: a family's rows share one.
struct SectionRow {
  Condition condition;
  TemplateToken section;
};

struct SectionRows {
  SectionRow rows[kTargetCount] = {};
  std::size_t count = 0;
};

constexpr SectionRows section_rows() {
  SectionRows out;
  const Target* previous = nullptr;
  for (const Target& target : kTargets) {
    TargetFamily family = target.family;
    bool same_family =
        previous != nullptr && family != TargetFamily::Alone && previous->family == family;
    previous = &target;
    if (same_family) continue;
    SectionRow& row = out.rows[out.count++];
    row.condition =
        family == TargetFamily::Alone ? target_condition(target) : family_condition(family);
    row.section = TemplateToken{TemplateOp::Literal, 0, target.section};
  }
  return out;
}

constexpr SectionRows kSectionRows = section_rows();

}  // namespace

Piece constructor_section_attributes(Pieces& p) {
  using T = templates::SectionAttribute;
  Piece attributes[kTargetCount];
  for (std::size_t i = 0; i < kSectionRows.count; ++i) {
    Holes<T> h;
    h[T::condition] = condition(p, kSectionRows.rows[i].condition);
    h[T::section] = p.fill(&kSectionRows.rows[i].section, 1, nullptr, 0);
    attributes[i] = p.fill(h);
  }
  return p.sequence(attributes, kSectionRows.count);
}

}  // namespace welm
