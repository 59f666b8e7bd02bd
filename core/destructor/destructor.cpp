// The destructor expansion. The code follows the emitted template:
//
//   «guard»
//   «function again»
//   mod «mod_ident» {
//       use super::«ident» ;
//       #[cfg(not(«apple»))] #[inline(always)]
//       unsafe fn do_atexit (cb : unsafe extern fn ()) {
//           extern "C" { fn atexit (cb : unsafe extern fn ()) ; }
//           atexit (cb) ;
//       }
//       #[cfg(«apple»)] #[inline(always)]
//       unsafe fn do_atexit (cb : unsafe extern fn (_ : *const u8)) {
//           extern "C" {
//               static __dso_handle : *const u8 ;
//               fn __cxa_atexit (cb : unsafe extern fn (_ : *const u8),
//                                arg : *const u8, dso_handle : *const u8) ;
//           }
//           __cxa_atexit (cb, std::ptr::null (), __dso_handle) ;
//       }
//       «retention» «lint attributes» «constructor section attributes»
//       static __zarn_export : unsafe extern "C" fn () = {
//           #[cfg(not(«apple»))] «exit text section»
//           unsafe extern "C" fn «zarn_ident» () { «ident» () } ;
//           #[cfg(«apple»)]
//           unsafe extern "C" fn «zarn_ident» (_ : *const u8) { «ident» () } ;
//           «startup text section»
//           unsafe extern fn __zarn_atexit () { do_atexit («zarn_ident») ; } ;
//           __zarn_atexit
//       } ;
//   }
//
// For an `unsafe` function the exit functions are safe and make the call in
// a block of their own (see caller_is_unsafe):
//
//           extern "C" fn «zarn_ident» () { unsafe { «ident» () } } ;
#include "destructor/destructor.h"

#include "blocks/attribute_writer.h"
#include "blocks/constructor_sections.h"
#include "blocks/function_again.h"
#include "blocks/lint_attributes.h"
#include "blocks/retention.h"
#include "blocks/target_guard.h"
#include "blocks/targets.h"
#include "blocks/text_sections.h"

namespace welm {

namespace {

struct DestructorWriter {
  TokenBuilder& b;
  const MacroCall& call;
  const FunctionItem& function;

  void user_ident() { b.copy_tree(call.input, function.ident); }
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

  void inline_always() { word_list_attribute(b, "inline", {"always"}); }

  // «name» : *const u8
  void const_u8_pointer(std::string_view name) {
    b.ident(name);
    b.punct(':');
    b.punct('*');
    b.ident("const");
    b.ident("u8");
  }

  // cb : unsafe extern fn () — or fn (_ : *const u8) on the Apple systems
  void callback_param(bool apple) {
    b.ident("cb");
    b.punct(':');
    b.ident("unsafe");
    b.ident("extern");
    b.ident("fn");
    b.group(Delimiter::Parenthesis, [&] {
      if (apple) const_u8_pointer("_");
    });
  }

  void do_atexit(bool apple) {
    cfg_apple(apple);
    inline_always();
    b.ident("unsafe");
    b.ident("fn");
    b.ident("do_atexit");
    b.group(Delimiter::Parenthesis, [&] { callback_param(apple); });
    b.group(Delimiter::Brace, [&] {
      b.ident("extern");
      b.literal("\"C\"");
      b.group(Delimiter::Brace, [&] { apple ? cxa_atexit_decls() : atexit_decl(); });
      apple ? cxa_atexit_call() : atexit_call();
    });
  }

  void atexit_decl() {
    b.ident("fn");
    b.ident("atexit");
    b.group(Delimiter::Parenthesis, [&] { callback_param(false); });
    b.punct(';');
  }

  void atexit_call() {
    b.ident("atexit");
    b.group(Delimiter::Parenthesis, [&] { b.ident("cb"); });
    b.punct(';');
  }

  void cxa_atexit_decls() {
    b.ident("static");
    const_u8_pointer("__dso_handle");
    b.punct(';');
    b.ident("fn");
    b.ident("__cxa_atexit");
    b.group(Delimiter::Parenthesis, [&] {
      callback_param(true);
      b.punct(',');
      const_u8_pointer("arg");
      b.punct(',');
      const_u8_pointer("dso_handle");
    });
    b.punct(';');
  }

  void cxa_atexit_call() {
    b.ident("__cxa_atexit");
    b.group(Delimiter::Parenthesis, [&] {
      b.ident("cb");
      b.punct(',');
      b.ident("std");
      b.op("::");
      b.ident("ptr");
      b.op("::");
      b.ident("null");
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
      if (apple) const_u8_pointer("_");
    });
    b.group(Delimiter::Brace, [&] { call_function(b, call, function, false); });
    b.punct(';');
  }

  void registration_static(const TokenStream& sections, const ParsedIdent& zarn_ident) {
    plain_retention(b);
    plain_lint_attributes(b);
    b.append(sections);
    b.ident("static");
    b.ident("__zarn_export");
    b.punct(':');
    b.ident("unsafe");
    b.ident("extern");
    b.literal("\"C\"");
    b.ident("fn");
    parens();
    b.punct('=');
    b.group(Delimiter::Brace, [&] {
      exit_function(zarn_ident, false);
      exit_function(zarn_ident, true);
      startup_text_section(b);
      b.ident("unsafe");
      b.ident("extern");
      b.ident("fn");
      b.ident("__zarn_atexit");
      parens();
      b.group(Delimiter::Brace, [&] {
        b.ident("do_atexit");
        b.group(Delimiter::Parenthesis, [&] { b.ident(zarn_ident.name, zarn_ident.is_raw); });
        b.punct(';');
      });
      b.punct(';');
      b.ident("__zarn_atexit");
    });
    b.punct(';');
  }

  void module(const TokenStream& sections, const ParsedIdent& mod_ident,
              const ParsedIdent& zarn_ident) {
    b.ident("mod");
    b.ident(mod_ident.name, mod_ident.is_raw);
    b.group(Delimiter::Brace, [&] {
      b.ident("use");
      b.ident("super");
      b.op("::");
      user_ident();
      b.punct(';');
      do_atexit(false);
      do_atexit(true);
      registration_static(sections, zarn_ident);
    });
  }
};

}  // namespace

TokenStream destructor(const MacroCall& call, const FunctionItem& function,
                       const ParsedIdent& mod_ident, const ParsedIdent& zarn_ident) {
  TokenStream sections = constructor_section_attributes();
  TokenStream out;
  TokenBuilder b(out);
  DestructorWriter w{b, call, function};
  unsupported_target_guard(b, MacroName::Zarn);
  function_again(b, call, function);
  w.module(sections, mod_ident, zarn_ident);
  return out;
}

}  // namespace welm
