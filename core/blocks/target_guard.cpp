// The unsupported-target guard: see target_guard.h.
#include "blocks/target_guard.h"

#include "blocks/attribute_writer.h"
#include "blocks/targets.h"

namespace welm {

void unsupported_target_guard(TokenBuilder& b, MacroName macro) {
  attribute(b, [&] {
    b.ident("cfg");
    b.group(Delimiter::Parenthesis, [&] {
      b.ident("not");
      b.group(Delimiter::Parenthesis, [&] {
        b.ident("any");
        b.group(Delimiter::Parenthesis, [&] {
          bool first = true;
          for (const Target& target : kTargets) {
            if (!first) b.punct(',');
            first = false;
            target_condition(b, target);
          }
        });
      });
    });
  });
  b.ident("compile_error");
  b.punct('!');
  b.group(Delimiter::Parenthesis, [&] {
    b.literal(macro == MacroName::Welm ? "\"#[welm] is not supported on the current target\""
                                       : "\"#[zarn] is not supported on the current target\"");
  });
  b.punct(';');
}

}  // namespace welm
