// The sections of prioritized constructors: see priority_sections.h.
#include "blocks/priority_sections.h"

#include <string>
#include <string_view>

#include "blocks/attribute_writer.h"
#include "blocks/constructor_sections.h"
#include "blocks/targets.h"

namespace welm {

namespace {

constexpr std::string_view kInitArray = "\".init_array\"";
constexpr std::string_view kWindowsUser = "\".CRT$XCU\"";

// The priority as five digits: "00101".
std::string five_digits(std::uint32_t priority) {
  std::string digits(5, '0');
  for (int i = 4; i >= 0 && priority != 0; --i, priority /= 10) {
    digits[i] = static_cast<char>('0' + priority % 10);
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

}  // namespace

TokenStream priority_section_attributes(TextArena& arena, std::uint32_t priority) {
  TokenStream out;
  TokenBuilder b(out);
  const Target* previous = nullptr;
  for (const Target& target : kTargets) {
    TargetFamily family = target.family;
    bool same_family =
        previous != nullptr && family != TargetFamily::Alone && previous->family == family;
    previous = &target;
    if (same_family) continue;
    std::string section = numbered_section(target.section, priority);
    if (section.empty()) continue;
    section_attribute(
        b,
        [&] {
          if (family == TargetFamily::Alone) return target_condition(b, target);
          family_condition(b, family);
        },
        arena.keep(std::move(section)));
  }
  return out;
}

TokenStream registration_section_attributes(TextArena& arena, std::uint32_t priority) {
  if (priority == 0) return constructor_section_attributes();
  return priority_section_attributes(arena, priority);
}

void apple_priority_refusal(TokenBuilder& b, MacroName macro) {
  attribute(b, [&] {
    b.ident("cfg");
    b.group(Delimiter::Parenthesis, [&] { apple_family_condition(b); });
  });
  b.ident("compile_error");
  b.punct('!');
  b.group(Delimiter::Parenthesis, [&] {
    b.literal(macro == MacroName::Welm
                  ? "\"#[welm(priority = ...)] is not supported on Apple targets: the loader "
                    "runs __mod_init_func in link order, which has no priorities\""
                  : "\"#[zarn(priority = ...)] is not supported on Apple targets: the loader "
                    "runs __mod_init_func in link order, which has no priorities\"");
  });
  b.punct(';');
}

}  // namespace welm
