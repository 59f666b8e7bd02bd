// The function constructor expansion. The code follows the emitted template:
//
//   «guard»
//   «function again»
//   «cfgs»
//   const _ : ( ) = {
//       «retention» «constructor section attributes»
//       static «welm_ident» : unsafe extern "C" fn () -> «usize» = {
//           «startup text section»
//           unsafe extern "C" fn «welm_ident» () -> «usize» {
//               «wasm once-guard» «ident» () ; 0
//           } ;
//           «welm_ident»
//       } ;
//   } ;
//
// «usize» is `::core::primitive::usize`. The registration sits in an
// unnamed constant, where nothing can name it, and goes away with the
// function when the function's `cfg` does.
//
// For an `unsafe` function the start-up function is safe and makes the call
// in a block of its own (see caller_is_unsafe):
//
//       extern "C" fn «welm_ident» () -> usize { unsafe { «ident» () ; } 0 } ;
#include "constructor/function_constructor.h"

#include "blocks/attribute_writer.h"
#include "blocks/function_again.h"
#include "blocks/item_attributes.h"
#include "blocks/priority_sections.h"
#include "blocks/retention.h"
#include "blocks/target_guard.h"
#include "blocks/text_sections.h"
#include "blocks/wasm.h"

namespace welm {

namespace {

// `unsafe extern "C" fn () -> usize`, as the static's type and the start-up
// function's signature share it (with the name between `fn` and `()`).
void startup_signature(TokenBuilder& b, const ParsedIdent* name, bool is_unsafe) {
  if (is_unsafe) b.ident("unsafe");
  b.ident("extern");
  b.literal("\"C\"");
  b.ident("fn");
  if (name != nullptr) b.ident(name->name, name->is_raw);
  b.group(Delimiter::Parenthesis, [] {});
  b.op("->");
  b.absolute_path({"core", "primitive", "usize"});
}

}  // namespace

TokenStream function_constructor(const MacroCall& call, const FunctionItem& function,
                                 const ParsedIdent& welm_ident, std::uint32_t priority) {
  TokenStream sections = registration_section_attributes(call.arena, priority);
  TokenStream out;
  TokenBuilder b(out);
  unsupported_target_guard(b, MacroName::Welm);
  if (priority != 0) {
    // Gone with the function when its `cfg` removes it.
    copy_cfg_attributes(b, call.input, function.attrs);
    apple_priority_refusal(b, MacroName::Welm);
  }
  function_again(b, call, function);

  copy_cfg_attributes(b, call.input, function.attrs);
  b.ident("const");
  b.ident("_");
  b.punct(':');
  b.group(Delimiter::Parenthesis, [] {});
  b.punct('=');
  b.group(Delimiter::Brace, [&] {
    function_retention(b, call.options);
    b.append(sections);
    b.ident("static");
    b.ident(welm_ident.name, welm_ident.is_raw);
    b.punct(':');
    startup_signature(b, nullptr, true);
    b.punct('=');
    b.group(Delimiter::Brace, [&] {
      startup_text_section(b);
      startup_signature(b, &welm_ident, caller_is_unsafe(function));
      b.group(Delimiter::Brace, [&] {
        wasm_once_guard(b, true);
        call_function(b, call, function, true);
        b.literal("0");
      });
      b.punct(';');
      b.ident(welm_ident.name, welm_ident.is_raw);
    });
    b.punct(';');
  });
  b.punct(';');
  return out;
}

}  // namespace welm
