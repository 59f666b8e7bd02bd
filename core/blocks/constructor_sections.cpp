// The target section attribute blocks: see target_sections.h.
#include "blocks/target_sections.h"

#include <initializer_list>
#include <string_view>

namespace welm {

namespace {

// The supported targets, in the order the guard lists them. The section
// attributes below name the same thirteen targets in the same order.
constexpr std::string_view kSupportedOs[] = {
    "\"linux\"",  "\"android\"",   "\"freebsd\"", "\"netbsd\"", "\"openbsd\"",
    "\"dragonfly\"", "\"illumos\"", "\"haiku\"",   "\"macos\"",  "\"ios\"",
    "\"visionos\"", "\"tvos\""};

// `target_os = "x"`.
void target_os(TokenBuilder& b, std::string_view quoted) {
  b.ident("target_os");
  b.punct('=');
  b.literal(quoted);
}

// `any(target_os = "a", target_os = "b", ...)`.
void any_target_os(TokenBuilder& b, std::initializer_list<std::string_view> os) {
  b.ident("any");
  b.group(Delimiter::Parenthesis, [&] {
    bool first = true;
    for (std::string_view quoted : os) {
      if (!first) b.punct(',');
      first = false;
      target_os(b, quoted);
    }
  });
}

void linux_family_condition(TokenBuilder& b) {
  any_target_os(b, {"\"linux\"", "\"android\""});
}

// `#[«inner»]`.
template <typename Inner>
void attribute(TokenBuilder& b, Inner&& inner) {
  b.punct('#');
  b.group(Delimiter::Bracket, inner);
}

// `#[cfg_attr(«condition», link_section = «section»)]`.
template <typename Condition>
void section_attribute(TokenBuilder& b, Condition&& condition,
                       std::string_view section) {
  attribute(b, [&] {
    b.ident("cfg_attr");
    b.group(Delimiter::Parenthesis, [&] {
      condition();
      b.punct(',');
      b.ident("link_section");
      b.punct('=');
      b.literal(section);
    });
  });
}

// `#[«name»(«word», «word»)]`.
void word_list_attribute(TokenBuilder& b, std::string_view name,
                         std::initializer_list<std::string_view> words) {
  attribute(b, [&] {
    b.ident(name);
    b.group(Delimiter::Parenthesis, [&] {
      bool first = true;
      for (std::string_view word : words) {
        if (!first) b.punct(',');
        first = false;
        b.ident(word);
      }
    });
  });
}

}  // namespace

void apple_family_condition(TokenBuilder& b) {
  any_target_os(b, {"\"macos\"", "\"ios\"", "\"visionos\"", "\"tvos\""});
}

void unsupported_target_guard(TokenBuilder& b, MacroName macro) {
  attribute(b, [&] {
    b.ident("cfg");
    b.group(Delimiter::Parenthesis, [&] {
      b.ident("not");
      b.group(Delimiter::Parenthesis, [&] {
        b.ident("any");
        b.group(Delimiter::Parenthesis, [&] {
          for (std::string_view quoted : kSupportedOs) {
            target_os(b, quoted);
            b.punct(',');
          }
          b.ident("windows");
        });
      });
    });
  });
  b.ident("compile_error");
  b.punct('!');
  b.group(Delimiter::Parenthesis, [&] {
    b.literal(macro == MacroName::Welm
                  ? "\"#[welm] is not supported on the current target\""
                  : "\"#[zarn] is not supported on the current target\"");
  });
  b.punct(';');
}

TokenStream constructor_section_attributes() {
  TokenStream out;
  TokenBuilder b(out);
  constexpr std::string_view kInitArray = "\".init_array\"";
  section_attribute(b, [&] { linux_family_condition(b); }, kInitArray);
  for (std::string_view os : {"\"freebsd\"", "\"netbsd\"", "\"openbsd\"",
                              "\"dragonfly\"", "\"illumos\"", "\"haiku\""}) {
    section_attribute(b, [&] { target_os(b, os); }, kInitArray);
  }
  section_attribute(b, [&] { apple_family_condition(b); },
                    "\"__DATA,__mod_init_func\"");
  section_attribute(b, [&] { b.ident("windows"); }, "\".CRT$XCU\"");
  return out;
}

void function_retention(TokenBuilder& b, const Options& options) {
  if (!options.used_linker) return plain_retention(b);
  word_list_attribute(b, "used", {"linker"});
}

void plain_retention(TokenBuilder& b) {
  attribute(b, [&] { b.ident("used"); });
}

void function_lint_attributes(TokenBuilder& b) {
  word_list_attribute(b, "allow", {"non_upper_case_globals", "non_snake_case"});
  word_list_attribute(b, "doc", {"hidden"});
}

void plain_lint_attributes(TokenBuilder& b) {
  word_list_attribute(b, "allow", {"non_upper_case_globals"});
}

void startup_text_section(TokenBuilder& b) {
  section_attribute(b, [&] { linux_family_condition(b); }, "\".text.startup\"");
}

void exit_text_section(TokenBuilder& b) {
  section_attribute(b, [&] { linux_family_condition(b); }, "\".text.exit\"");
}

}  // namespace welm
