// The destructor expansion. The code follows the emitted template («apple»
// is the Apple-family condition, «u8» `::core::primitive::u8`):
//
//   «guard»
//   «wasm refusal»
//   «function again»
//   «cfgs»
//   const _ : ( ) = {
//       «retention» «constructor section attributes»
//       static «mod_ident» : unsafe extern "C" fn () = {
//           #[cfg(not(«apple»))] «exit text section»
//           unsafe extern "C" fn «zarn_ident» () { «ident» () }
//           #[cfg(«apple»)]
//           unsafe extern "C" fn «zarn_ident» (_ : *const «u8») { «ident» () }
//           #[cfg(not(«apple»))] «startup text section»
//           unsafe extern "C" fn «mod_ident» () {
//               extern "C" { fn atexit (_ : unsafe extern "C" fn ()) -> «i32» ; }
//               let _ = atexit («zarn_ident») ;
//           }
//           #[cfg(«apple»)]
//           unsafe extern "C" fn «mod_ident» () {
//               extern "C" {
//                   static __dso_handle : *const «u8» ;
//                   fn __cxa_atexit (_ : unsafe extern "C" fn (*const «u8»),
//                                    _ : *const «u8», _ : *const «u8») ;
//               }
//               __cxa_atexit («zarn_ident», :: core :: ptr :: null (), __dso_handle) ;
//           }
//           «mod_ident»
//       } ;
//   } ;
//
// The registration sits in an unnamed constant, where nothing can name it;
// every name it declares is derived from the function's own or stands in a
// function body the user's tokens do not reach, so no user item of any name
// meets it. It goes away with the function when the function's `cfg` does.
//
// For an `unsafe` function the exit functions are safe and make the call in
// a block of their own (see caller_is_unsafe):
//
//           extern "C" fn «zarn_ident» () { unsafe { «ident» () } }
#include "destructor/destructor.h"

#include "blocks/attribute_writer.h"
#include "blocks/function_again.h"
#include "blocks/item_attributes.h"
#include "blocks/priority_sections.h"
#include "blocks/retention.h"
#include "blocks/target_guard.h"
#include "blocks/targets.h"
#include "blocks/text_sections.h"
#include "blocks/wasm.h"

namespace welm {

namespace {

struct DestructorWriter {
  TokenBuilder& b;
  const MacroCall& call;
  const FunctionItem& function;

  void parens() {
    b.group(Delimiter::Parenthesis, [] {});
  }

  // `#[cfg(«apple»)]`, or `#[cfg(not(«apple»))]` for the other targets.
  void cfg_apple(bool apple) {
    attribute(b, [&] {
      b.ident("cfg");
      b.group(Delimiter::Parenthesis, [&] {
        if (apple) return apple_family_condition(b);
        b.ident("not");
        b.group(Delimiter::Parenthesis, [&] { apple_family_condition(b); });
      });
    });
  }

  void u8_type() { b.absolute_path({"core", "primitive", "u8"}); }

  // *const «u8»
  void const_u8_pointer() {
    b.punct('*');
    b.ident("const");
    u8_type();
  }

  // _ : «type»
  template <typename Type>
  void unnamed_param(Type&& type) {
    b.ident("_");
    b.punct(':');
    type();
  }

  // unsafe extern "C" fn ( ) — or fn ( *const «u8» ) on the Apple systems
  void callback_type(bool apple) {
    b.ident("unsafe");
    b.ident("extern");
    b.literal("\"C\"");
    b.ident("fn");
    b.group(Delimiter::Parenthesis, [&] {
      if (apple) const_u8_pointer();
    });
  }

  // The start-up function: registers «zarn_ident» with the C runtime.
  void startup_function(const ParsedIdent& mod_ident, const ParsedIdent& zarn_ident, bool apple) {
    cfg_apple(apple);
    if (!apple) startup_text_section(b);
    b.ident("unsafe");
    b.ident("extern");
    b.literal("\"C\"");
    b.ident("fn");
    b.ident(mod_ident.name, mod_ident.is_raw);
    parens();
    b.group(Delimiter::Brace, [&] {
      b.ident("extern");
      b.literal("\"C\"");
      b.group(Delimiter::Brace, [&] { apple ? cxa_atexit_decls() : atexit_decl(); });
      apple ? cxa_atexit_call(zarn_ident) : atexit_call(zarn_ident);
    });
  }

  // With its `int` result: WebAssembly checks the signature of every call
  // across objects, and a declaration without it traps there.
  void atexit_decl() {
    b.ident("fn");
    b.ident("atexit");
    b.group(Delimiter::Parenthesis, [&] { unnamed_param([&] { callback_type(false); }); });
    b.op("->");
    b.absolute_path({"core", "primitive", "i32"});
    b.punct(';');
  }

  void atexit_call(const ParsedIdent& zarn_ident) {
    b.ident("let");
    b.ident("_");
    b.punct('=');
    b.ident("atexit");
    b.group(Delimiter::Parenthesis, [&] { b.ident(zarn_ident.name, zarn_ident.is_raw); });
    b.punct(';');
  }

  void cxa_atexit_decls() {
    b.ident("static");
    b.ident("__dso_handle");
    b.punct(':');
    const_u8_pointer();
    b.punct(';');
    b.ident("fn");
    b.ident("__cxa_atexit");
    b.group(Delimiter::Parenthesis, [&] {
      unnamed_param([&] { callback_type(true); });
      b.punct(',');
      unnamed_param([&] { const_u8_pointer(); });
      b.punct(',');
      unnamed_param([&] { const_u8_pointer(); });
    });
    b.punct(';');
  }

  void cxa_atexit_call(const ParsedIdent& zarn_ident) {
    b.ident("__cxa_atexit");
    b.group(Delimiter::Parenthesis, [&] {
      b.ident(zarn_ident.name, zarn_ident.is_raw);
      b.punct(',');
      b.absolute_path({"core", "ptr", "null"});
      parens();
      b.punct(',');
      b.ident("__dso_handle");
    });
    b.punct(';');
  }

  // unsafe extern "C" fn «zarn_ident» («apple: _ : *const u8») { «ident» () } ;
  void exit_function(const ParsedIdent& zarn_ident, bool apple) {
    cfg_apple(apple);
    if (!apple) exit_text_section(b);
    if (caller_is_unsafe(function)) b.ident("unsafe");
    b.ident("extern");
    b.literal("\"C\"");
    b.ident("fn");
    b.ident(zarn_ident.name, zarn_ident.is_raw);
    b.group(Delimiter::Parenthesis, [&] {
      if (apple) unnamed_param([&] { const_u8_pointer(); });
    });
    b.group(Delimiter::Brace, [&] { call_function(b, call, function, false); });
  }

  void registration(const TokenStream& sections, const ParsedIdent& mod_ident,
                    const ParsedIdent& zarn_ident) {
    copy_cfg_attributes(b, call.input, function.attrs);
    b.ident("const");
    b.ident("_");
    b.punct(':');
    parens();
    b.punct('=');
    b.group(Delimiter::Brace, [&] {
      plain_retention(b);
      b.append(sections);
      b.ident("static");
      b.ident(mod_ident.name, mod_ident.is_raw);
      b.punct(':');
      callback_type(false);
      b.punct('=');
      b.group(Delimiter::Brace, [&] {
        exit_function(zarn_ident, false);
        exit_function(zarn_ident, true);
        startup_function(mod_ident, zarn_ident, false);
        startup_function(mod_ident, zarn_ident, true);
        b.ident(mod_ident.name, mod_ident.is_raw);
      });
      b.punct(';');
    });
    b.punct(';');
  }
};

}  // namespace

TokenStream destructor(const MacroCall& call, const FunctionItem& function,
                       const ParsedIdent& mod_ident, const ParsedIdent& zarn_ident,
                       std::uint32_t priority) {
  TokenStream sections = registration_section_attributes(call.arena, priority);
  TokenStream out;
  TokenBuilder b(out);
  DestructorWriter w{b, call, function};
  unsupported_target_guard(b, MacroName::Zarn);
  if (priority != 0) {
    // Gone with the function when its `cfg` removes it.
    copy_cfg_attributes(b, call.input, function.attrs);
    apple_priority_refusal(b, MacroName::Zarn);
  }
  wasm_zarn_refusal(b);
  function_again(b, call, function);
  w.registration(sections, mod_ident, zarn_ident);
  return out;
}

}  // namespace welm
