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
};

struct SectionRows {
  SectionRow rows[kTargetCount] = {};
  std::size_t count = 0;
};

// `any(«term», ...)` over the rows that name `section`, or the one term
// alone: together the conditions cover exactly the supported targets.
constexpr Condition section_condition(Text section) {
  auto pick = [section](const Target& t) { return t.section == section; };
  Condition terms;
  if (terms.add_terms(pick) == 1) return terms;
  Condition c;
  c.open("any");
  c.add_terms(pick);
  c.close();
  return c;
}

// The sections in the order targets.def first names them.
constexpr SectionRows section_rows() {
  SectionRows out;
  for (std::size_t i = 0; i < kTargetCount; ++i) {
    Text section = kTargets[i].section;
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || kTargets[j].section == section;
    if (seen) continue;
    SectionRow& row = out.rows[out.count++];
    row.condition = section_condition(section);
    row.section = template_token(TemplateOp::Literal, 0, section);
  }
  return out;
}

constexpr SectionRows kSectionRows = section_rows();

constexpr Text kInitArray = "\".init_array\"";
constexpr Text kWindowsUser = "\".CRT$XCU\"";

// The quoted numbered section for a target's unprioritized `section`, kept
// in `arena`, or empty where the format has no priorities. The priority has
// five digits: "00101".
Text numbered_section(Text section, std::uint32_t priority, Arena& arena) {
  Text prefix;
  if (section == kInitArray) prefix = "\".init_array.";
  if (section == kWindowsUser) prefix = "\".CRT$XCT";
  if (prefix.empty()) return Text();
  char digits[5] = {'0', '0', '0', '0', '0'};
  for (int i = 4; i >= 0 && priority != 0; --i, priority /= 10) {
    digits[i] = static_cast<char>('0' + priority % 10);
  }
  TextBuilder out(arena, prefix.size() + 6);
  out += prefix;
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
    Text section = numbered_section(row.section.text(), priority, arena);
    if (section.empty()) continue;
    attributes[count++] = section_attribute(p, row, p.literal(section));
  }
  return p.sequence(Span<const Piece>(attributes, count));
}

}  // namespace welm
