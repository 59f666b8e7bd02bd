// The static constructor expansion. The code follows the emitted template:
//
//   «guard»
//   static mut «storage» : Option < «ty» > = None ;
//   #[doc(hidden)] #[allow(non_camel_case_types)]
//   «vis» struct «ident» < T > { _data : :: core :: marker :: PhantomData < T > }
//   «attrs»
//   «vis» static «ident» : «ident» < «ty» > =
//       «ident» { _data : :: core :: marker :: PhantomData :: < «ty» > } ;
//   impl :: core :: ops :: Deref for «ident» < «ty» > {
//       type Target = «ty» ;
//       fn deref ( & self ) -> & 'static «ty» {
//           unsafe { «storage» . as_ref ( ) . unwrap ( ) }
//       }
//   }
//   «retention» «lint attributes» «constructor section attributes»
//   static «welm_ident» : unsafe extern "C" fn ( ) = {
//       «startup text section»
//       extern "C" fn initer ( ) {
//           let val : «ty» = «expr» ;
//           unsafe { «storage» = Some ( val ) ; }
//       } ;
//       initer
//   } ;
#include "constructor/static_constructor.h"

#include "constructor/expression.h"
#include "constructor/static_type.h"
#include "constructor/target_sections.h"
#include "front_end/abort.h"

namespace welm {

namespace {

struct StaticWriter {
  TokenBuilder& b;
  const MacroCall& call;
  const StaticItem& item;

  void ident() { b.copy_tree(call.input, item.ident); }
  const StaticType& type;

  void ty() { type.write(b); }
  void vis() {
    if (item.has_visibility) b.copy(call.input, item.vis);
  }
  void empty_parens() { b.group(Delimiter::Parenthesis, [] {}); }

  // «ident» < «ty» >
  void wrapper_of_ty() {
    ident();
    b.punct('<');
    ty();
    b.punct('>');
  }

  // :: core :: marker :: PhantomData
  void phantom_data_path() {
    b.op("::");
    b.ident("core");
    b.op("::");
    b.ident("marker");
    b.op("::");
    b.ident("PhantomData");
  }

  void storage_static(const ParsedIdent& storage) {
    b.ident("static");
    b.ident("mut");
    b.ident(storage.name, storage.is_raw);
    b.punct(':');
    b.ident("Option");
    b.punct('<');
    ty();
    b.punct('>');
    b.punct('=');
    b.ident("None");
    b.punct(';');
  }

  void wrapper_type() {
    b.punct('#');
    b.group(Delimiter::Bracket, [&] {
      b.ident("doc");
      b.group(Delimiter::Parenthesis, [&] { b.ident("hidden"); });
    });
    b.punct('#');
    b.group(Delimiter::Bracket, [&] {
      b.ident("allow");
      b.group(Delimiter::Parenthesis, [&] { b.ident("non_camel_case_types"); });
    });
    vis();
    b.ident("struct");
    ident();
    b.punct('<');
    b.ident("T");
    b.punct('>');
    b.group(Delimiter::Brace, [&] {
      b.ident("_data");
      b.punct(':');
      phantom_data_path();
      b.punct('<');
      b.ident("T");
      b.punct('>');
    });
  }

  void user_static() {
    for (const Attribute& attr : item.attrs) b.copy(call.input, attr.tokens);
    vis();
    b.ident("static");
    ident();
    b.punct(':');
    wrapper_of_ty();
    b.punct('=');
    ident();
    b.group(Delimiter::Brace, [&] {
      b.ident("_data");
      b.punct(':');
      phantom_data_path();
      b.op("::");
      b.punct('<');
      ty();
      b.punct('>');
    });
    b.punct(';');
  }

  void deref_impl(const ParsedIdent& storage) {
    b.ident("impl");
    b.op("::");
    b.ident("core");
    b.op("::");
    b.ident("ops");
    b.op("::");
    b.ident("Deref");
    b.ident("for");
    wrapper_of_ty();
    b.group(Delimiter::Brace, [&] {
      b.ident("type");
      b.ident("Target");
      b.punct('=');
      ty();
      b.punct(';');
      b.ident("fn");
      b.ident("deref");
      b.group(Delimiter::Parenthesis, [&] {
        b.punct('&');
        b.ident("self");
      });
      b.op("->");
      b.punct('&');
      b.lifetime_static();
      type.write_referent(b);
      b.group(Delimiter::Brace, [&] {
        b.ident("unsafe");
        b.group(Delimiter::Brace, [&] {
          b.ident(storage.name, storage.is_raw);
          b.punct('.');
          b.ident("as_ref");
          empty_parens();
          b.punct('.');
          b.ident("unwrap");
          empty_parens();
        });
      });
    });
  }

  void registration_static(const TokenStream& sections,
                           const ParsedIdent& welm_ident,
                           const ParsedIdent& storage) {
    plain_retention(b);
    plain_lint_attributes(b);
    b.append(sections);
    b.ident("static");
    b.ident(welm_ident.name, welm_ident.is_raw);
    b.punct(':');
    b.ident("unsafe");
    b.ident("extern");
    b.literal("\"C\"");
    b.ident("fn");
    empty_parens();
    b.punct('=');
    b.group(Delimiter::Brace, [&] {
      startup_text_section(b);
      b.ident("extern");
      b.literal("\"C\"");
      b.ident("fn");
      b.ident("initer");
      empty_parens();
      b.group(Delimiter::Brace, [&] {
        // The value is bound at the declared type, so the initializer is
        // checked and coerced against it as in any static.
        b.ident("let");
        b.ident("val");
        b.punct(':');
        ty();
        b.punct('=');
        write_expression(b, call.input, item.expr);
        b.punct(';');
        b.ident("unsafe");
        b.group(Delimiter::Brace, [&] {
          b.ident(storage.name, storage.is_raw);
          b.punct('=');
          b.ident("Some");
          b.group(Delimiter::Parenthesis, [&] { b.ident("val"); });
          b.punct(';');
        });
      });
      b.punct(';');
      b.ident("initer");
    });
    b.punct(';');
  }
};

}  // namespace

void check_static_item(const MacroCall& call, const StaticItem& item) {
  if (item.mut_kw != kNoToken) {
    abort_with("#[welm]-annotated static objects must not be mutable");
  }
  for (const Attribute& attr : item.attrs) {
    for (std::uint32_t segment : attr.path) {
      if (call.input[segment].text == "no_mangle") {
        abort_with("#[welm]-annotated static objects do not support #[no_mangle]");
      }
    }
  }
}

TokenStream static_constructor(const MacroCall& call, const StaticItem& item,
                               const ParsedIdent& welm_ident,
                               const ParsedIdent& storage_ident) {
  TokenStream sections = constructor_section_attributes();
  TokenStream out;
  TokenBuilder b(out);
  StaticType type(call.input, item.ty);
  StaticWriter w{b, call, item, type};
  unsupported_target_guard(b, MacroName::Welm);
  w.storage_static(storage_ident);
  w.wrapper_type();
  w.user_static();
  w.deref_impl(storage_ident);
  w.registration_static(sections, welm_ident, storage_ident);
  return out;
}

}  // namespace welm
