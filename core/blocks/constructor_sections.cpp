// The constructor section attributes: see constructor_sections.h.
#include "blocks/constructor_sections.h"

#include "blocks/constructor_sections.rs.inc"
#include "blocks/targets.h"
#include "support/text_builder.h"

namespace welm {

namespace {

// One attribute's condition and section: the rows of targets.def that name
// the same section share one.
struct SectionRow {
  Condition condition;
  TemplateToken section;
  // Its numbered section without digits and quotes (targets.def).
  Text numbered;
};

struct SectionRows {
  SectionRow rows[kTargetCount] = {};
  std::size_t count = 0;
};

// The sections in the order targets.def first names them.
constexpr SectionRows section_rows() {
  SectionRows out;
  for (std::size_t i = 0; i < kTargetCount; ++i) {
    Text section = kTargets[i].section;
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || kTargets[j].section == section;
    if (seen) continue;
    SectionRow& row = out.rows[out.count++];
    // Together the conditions cover exactly the supported targets.
    row.condition = targets_condition([section](const Target& t) { return t.section == section; });
    row.section = template_token(TemplateOp::Literal, 0, section);
    row.numbered = kTargets[i].numbered;
  }
  return out;
}

constexpr SectionRows kSectionRows = section_rows();

// The numbered section `numbered` and the priority's five digits, quoted
// (".init_array.00101"), kept in `arena`; empty where the format has no
// priorities (`numbered` empty).
Text numbered_section(Text numbered, std::uint32_t priority, Arena& arena) {
  if (numbered.empty()) return Text();
  char digits[5] = {'0', '0', '0', '0', '0'};
  for (int i = 4; i >= 0 && priority != 0; --i, priority /= 10) {
    digits[i] = static_cast<char>('0' + priority % 10);
  }
  TextBuilder out(arena, numbered.size() + 7);
  out += '"';
  out += numbered;
  out += Text(digits, 5);
  out += '"';
  return out.text();
}

Piece section_attribute(Pieces& p, const SectionRow& row, Piece section) {
  using T = templates::SectionAttribute;
  Holes<T> h;
  h[T::condition] = condition(p, row.condition);
  h[T::section] = section;
  return p.fill(h);
}

}  // namespace

Piece constructor_section_attributes(Pieces& p) {
  Piece attributes[kTargetCount];
  for (std::size_t i = 0; i < kSectionRows.count; ++i) {
    const SectionRow& row = kSectionRows.rows[i];
    attributes[i] =
        section_attribute(p, row, p.fill(Span<const TemplateToken>(&row.section, 1), {}));
  }
  return p.sequence(Span<const Piece>(attributes, kSectionRows.count));
}

Piece priority_section_attributes(Pieces& p, Arena& arena, std::uint32_t priority) {
  Piece attributes[kTargetCount];
  std::size_t count = 0;
  for (std::size_t i = 0; i < kSectionRows.count; ++i) {
    const SectionRow& row = kSectionRows.rows[i];
    Text section = numbered_section(row.numbered, priority, arena);
    if (section.empty()) continue;
    attributes[count++] = section_attribute(p, row, p.literal(section));
  }
  return p.sequence(Span<const Piece>(attributes, count));
}

}  // namespace welm
