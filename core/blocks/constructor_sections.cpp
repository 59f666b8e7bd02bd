// The constructor section attributes: see constructor_sections.h.
#include "blocks/constructor_sections.h"

#include <string>

#include "blocks/constructor_sections.rs.inc"
#include "blocks/targets.h"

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
constexpr Condition section_condition(std::string_view section) {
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
    std::string_view section = kTargets[i].section;
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || kTargets[j].section == section;
    if (seen) continue;
    SectionRow& row = out.rows[out.count++];
    row.condition = section_condition(section);
    row.section = TemplateToken{TemplateOp::Literal, 0, section};
  }
  return out;
}

constexpr SectionRows kSectionRows = section_rows();

constexpr std::string_view kInitArray = "\".init_array\"";
constexpr std::string_view kWindowsUser = "\".CRT$XCU\"";

// The priority as five digits: "00101".
std::string five_digits(std::uint32_t priority) {
  std::string digits(5, '0');
  for (int i = 4; i >= 0 && priority != 0; --i, priority /= 10) {
    digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + priority % 10);
  }
  return digits;
}

// The quoted numbered section for a target's unprioritized `section`, or
// empty where the format has no priorities.
std::string numbered_section(std::string_view section, std::uint32_t priority) {
  if (section == kInitArray) return "\".init_array." + five_digits(priority) + "\"";
  if (section == kWindowsUser) return "\".CRT$XCT" + five_digits(priority) + "\"";
  return {};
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
    attributes[i] = section_attribute(p, row, p.fill(&row.section, 1, nullptr, 0));
  }
  return p.sequence(attributes, kSectionRows.count);
}

Piece priority_section_attributes(Pieces& p, TextArena& arena, std::uint32_t priority) {
  Piece attributes[kTargetCount];
  std::size_t count = 0;
  for (std::size_t i = 0; i < kSectionRows.count; ++i) {
    const SectionRow& row = kSectionRows.rows[i];
    std::string section = numbered_section(row.section.text, priority);
    if (section.empty()) continue;
    attributes[count++] = section_attribute(p, row, p.literal(arena.keep(std::move(section))));
  }
  return p.sequence(attributes, count);
}

}  // namespace welm
