// The static constructor expansion. The code follows the emitted template
// («ordering X» is `:: core :: sync :: atomic :: Ordering :: X`, «state» the
// state static, «MAX» `usize :: MAX`):
//
//   «guard»
//   static mut «storage» : Option < «ty» > = None ;
//   static «state» : :: core :: sync :: atomic :: AtomicUsize =
//       :: core :: sync :: atomic :: AtomicUsize :: new ( 0 ) ;
//   #[doc(hidden)] #[allow(non_camel_case_types)]
//   «vis» struct «ident» < T > { _data : :: core :: marker :: PhantomData < T > }
//   «attrs»
//   «vis» static «ident» : «ident» < «ty» > =
//       «ident» { _data : :: core :: marker :: PhantomData :: < «ty» > } ;
//   impl :: core :: ops :: Deref for «ident» < «ty» > {
//       type Target = «ty» ;
//       fn deref ( & self ) -> & 'static «ty» {
//           if «state» . load ( «ordering Acquire» ) != «MAX» { «init» ( ) ; }
//           unsafe { ( * :: core :: ptr :: addr_of ! ( «storage» ) )
//                        . as_ref ( ) . unwrap ( ) }
//       }
//   }
//   #[cold] #[allow(non_snake_case)]
//   fn «init» ( ) {
//       match {
//           #[cfg(not(any(windows, target_os = "illumos")))]
//           extern "C" { fn pthread_self ( ) -> usize ; }
//           #[cfg(target_os = "illumos")]
//           extern "C" { fn pthread_self ( ) -> u32 ; }
//           #[cfg(windows)]
//           extern "system" { fn GetCurrentThreadId ( ) -> u32 ; }
//           struct Reset ;
//           impl :: core :: ops :: Drop for Reset {
//               fn drop ( & mut self ) {
//                   if «state» . load ( «ordering Relaxed» ) != «MAX» {
//                       «state» . store ( 0 , «ordering Release» ) ;
//                   }
//               }
//           }
//           #[cfg(not(windows))] let me = unsafe { pthread_self ( ) } as usize ;
//           #[cfg(windows)] let me = unsafe { GetCurrentThreadId ( ) } as usize ;
//           loop {
//               match «state» . compare_exchange ( 0 , me , «ordering Acquire» ,
//                                                  «ordering Acquire» ) {
//                   Ok ( _ ) => break Reset ,
//                   Err ( «MAX» ) => return ,
//                   Err ( owner ) if owner == me => :: core :: panic ! ( «message» ) ,
//                   Err ( _ ) => :: core :: hint :: spin_loop ( ) ,
//               }
//           }
//       } {
//           _ => {
//               let val : «ty» = «expr» ;
//               unsafe { * :: core :: ptr :: addr_of_mut ! ( «storage» ) = Some ( val ) ; }
//               «state» . store ( «MAX» , «ordering Release» ) ;
//           }
//       }
//   }
//   «retention» «lint attributes» «constructor section attributes»
//   static «welm_ident» : unsafe extern "C" fn ( ) = {
//       «startup text section»
//       extern "C" fn initer ( ) { «init» ( ) ; }
//       initer
//   } ;
//
// The state is 0 before the value is computed, usize::MAX once it is, and
// while an initializer runs, the identity of the thread that runs it: a
// read from another thread waits, a read from the same thread (an
// initializer that reads its own static, directly or through other
// statics) panics with «message» instead of waiting for itself. The value
// is written before the state says so (release), and read after the state
// said so (acquire). A thread's identity comes from the C runtime
// (`pthread_self`, or `GetCurrentThreadId` on Windows) and is never 0 or
// usize::MAX; it is read only on this slow path. If the initializer panics, `Reset` puts the state
// back to 0 as the panic leaves, so a later read computes the value again; at load time such a
// panic cannot leave the start-up function and aborts.
//
// The initializer is the only code in the match arm: the helper items stand
// in the scrutinee's block and the guard is an unnamed temporary that lives
// until the match ends, so «expr» sees the names of the user's module and
// no local name of the expansion.
#include "constructor/static_constructor.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "blocks/attribute_writer.h"
#include "blocks/constructor_sections.h"
#include "blocks/lint_attributes.h"
#include "blocks/retention.h"
#include "blocks/target_guard.h"
#include "blocks/text_sections.h"
#include "constructor/expression.h"
#include "constructor/static_type.h"

namespace welm {

namespace {

struct StaticWriter {
  TokenBuilder& b;
  const MacroCall& call;
  const StaticItem& item;
  const StaticType& type;
  const StaticIdents& names;

  void ident() { b.copy_tree(call.input, item.ident); }
  void ty() { type.write(b); }
  void vis() {
    if (item.has_visibility) b.copy(call.input, item.vis);
  }
  void name(const ParsedIdent& id) { b.ident(id.name, id.is_raw); }
  void empty_parens() {
    b.group(Delimiter::Parenthesis, [] {});
  }
  void parens(std::string_view word) {
    b.group(Delimiter::Parenthesis, [&] { b.ident(word); });
  }

  // «ident» < «ty» >
  void wrapper_of_ty() {
    ident();
    b.punct('<');
    ty();
    b.punct('>');
  }

  // :: first :: second ...
  void path(std::initializer_list<std::string_view> segments) {
    for (std::string_view segment : segments) {
      b.op("::");
      b.ident(segment);
    }
  }

  // :: core :: marker :: PhantomData
  void phantom_data_path() { path({"core", "marker", "PhantomData"}); }
  // :: core :: sync :: atomic :: AtomicUsize
  void atomic_usize_path() { path({"core", "sync", "atomic", "AtomicUsize"}); }
  // :: core :: sync :: atomic :: Ordering :: «order»
  void ordering(std::string_view order) { path({"core", "sync", "atomic", "Ordering", order}); }
  // usize :: MAX, the state of a computed value.
  void done() {
    b.ident("usize");
    b.op("::");
    b.ident("MAX");
  }

  // «state» . «method» ( «args» )
  template <typename Args>
  void state_call(std::string_view method, Args&& args) {
    name(names.state);
    b.punct('.');
    b.ident(method);
    b.group(Delimiter::Parenthesis, args);
  }

  // #[allow(«lint»)]
  void allow(std::string_view lint) { word_list_attribute(b, "allow", {lint}); }
  // #[cfg(«condition»)]
  template <typename Condition>
  void cfg(Condition&& condition) {
    attribute(b, [&] {
      b.ident("cfg");
      b.group(Delimiter::Parenthesis, condition);
    });
  }
  // target_os = "illumos"
  void illumos() {
    b.ident("target_os");
    b.punct('=');
    b.literal("\"illumos\"");
  }

  void storage_static() {
    b.ident("static");
    b.ident("mut");
    name(names.storage);
    b.punct(':');
    b.ident("Option");
    b.punct('<');
    ty();
    b.punct('>');
    b.punct('=');
    b.ident("None");
    b.punct(';');
  }

  void state_static() {
    b.ident("static");
    name(names.state);
    b.punct(':');
    atomic_usize_path();
    b.punct('=');
    atomic_usize_path();
    b.op("::");
    b.ident("new");
    b.group(Delimiter::Parenthesis, [&] { b.literal("0"); });
    b.punct(';');
  }

  void wrapper_type() {
    word_list_attribute(b, "doc", {"hidden"});
    allow("non_camel_case_types");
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

  void deref_impl() {
    b.ident("impl");
    path({"core", "ops", "Deref"});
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
        b.ident("if");
        state_call("load", [&] { ordering("Acquire"); });
        b.op("!=");
        done();
        b.group(Delimiter::Brace, [&] {
          name(names.init);
          empty_parens();
          b.punct(';');
        });
        b.ident("unsafe");
        b.group(Delimiter::Brace, [&] {
          b.group(Delimiter::Parenthesis, [&] {
            b.punct('*');
            path({"core", "ptr", "addr_of"});
            b.punct('!');
            b.group(Delimiter::Parenthesis, [&] { name(names.storage); });
          });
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

  void init_function() {
    attribute(b, [&] { b.ident("cold"); });
    allow("non_snake_case");
    b.ident("fn");
    name(names.init);
    empty_parens();
    b.group(Delimiter::Brace, [&] {
      b.ident("match");
      b.group(Delimiter::Brace, [&] {
        thread_id_functions();
        reset_guard();
        this_thread();
        claim_loop();
      });
      b.group(Delimiter::Brace, [&] {
        b.ident("_");
        b.op("=>");
        compute_value();
      });
    });
  }

  // fn «function» ( ) -> «ty» ; in an extern block of «abi», under «cfg».
  template <typename Condition>
  void thread_id_function(Condition&& condition, std::string_view abi, std::string_view function,
                          std::string_view ty) {
    cfg(condition);
    b.ident("extern");
    b.literal(abi);
    b.group(Delimiter::Brace, [&] {
      b.ident("fn");
      b.ident(function);
      empty_parens();
      b.op("->");
      b.ident(ty);
      b.punct(';');
    });
  }

  void thread_id_functions() {
    thread_id_function(
        [&] {
          b.ident("not");
          b.group(Delimiter::Parenthesis, [&] {
            b.ident("any");
            b.group(Delimiter::Parenthesis, [&] {
              b.ident("windows");
              b.punct(',');
              illumos();
            });
          });
        },
        "\"C\"", "pthread_self", "usize");
    thread_id_function([&] { illumos(); }, "\"C\"", "pthread_self", "u32");
    thread_id_function([&] { b.ident("windows"); }, "\"system\"", "GetCurrentThreadId", "u32");
  }

  void reset_guard() {
    b.ident("struct");
    b.ident("Reset");
    b.punct(';');
    b.ident("impl");
    path({"core", "ops", "Drop"});
    b.ident("for");
    b.ident("Reset");
    b.group(Delimiter::Brace, [&] {
      b.ident("fn");
      b.ident("drop");
      b.group(Delimiter::Parenthesis, [&] {
        b.punct('&');
        b.ident("mut");
        b.ident("self");
      });
      b.group(Delimiter::Brace, [&] {
        b.ident("if");
        state_call("load", [&] { ordering("Relaxed"); });
        b.op("!=");
        done();
        b.group(Delimiter::Brace, [&] {
          state_call("store", [&] {
            b.literal("0");
            b.punct(',');
            ordering("Release");
          });
          b.punct(';');
        });
      });
    });
  }

  // #[cfg(«condition»)] let me = unsafe { «function» ( ) } as usize ;
  template <typename Condition>
  void this_thread_as(Condition&& condition, std::string_view function) {
    cfg(condition);
    b.ident("let");
    b.ident("me");
    b.punct('=');
    b.ident("unsafe");
    b.group(Delimiter::Brace, [&] {
      b.ident(function);
      empty_parens();
    });
    b.ident("as");
    b.ident("usize");
    b.punct(';');
  }

  void this_thread() {
    this_thread_as(
        [&] {
          b.ident("not");
          parens("windows");
        },
        "pthread_self");
    this_thread_as([&] { b.ident("windows"); }, "GetCurrentThreadId");
  }

  // Err ( «pattern» ) «guard» => «arm» ,
  template <typename Pattern, typename Arm>
  void err_arm(Pattern&& pattern, Arm&& arm) {
    b.ident("Err");
    b.group(Delimiter::Parenthesis, pattern);
    arm();
    b.punct(',');
  }

  void claim_loop() {
    b.ident("loop");
    b.group(Delimiter::Brace, [&] {
      b.ident("match");
      state_call("compare_exchange", [&] {
        b.literal("0");
        b.punct(',');
        b.ident("me");
        b.punct(',');
        ordering("Acquire");
        b.punct(',');
        ordering("Acquire");
      });
      b.group(Delimiter::Brace, [&] {
        b.ident("Ok");
        parens("_");
        b.op("=>");
        b.ident("break");
        b.ident("Reset");
        b.punct(',');
        err_arm([&] { done(); },
                [&] {
                  b.op("=>");
                  b.ident("return");
                });
        err_arm([&] { b.ident("owner"); },
                [&] {
                  b.ident("if");
                  b.ident("owner");
                  b.op("==");
                  b.ident("me");
                  b.op("=>");
                  path({"core", "panic"});
                  b.punct('!');
                  b.group(Delimiter::Parenthesis, [&] { b.literal(reentry_message()); });
                });
        err_arm([&] { b.ident("_"); },
                [&] {
                  b.op("=>");
                  path({"core", "hint", "spin_loop"});
                  empty_parens();
                });
      });
    });
  }

  // "#[welm] static `«ident»` was read while its initializer was running"
  std::string_view reentry_message() {
    const Token& token = call.input[item.ident];
    std::string text = "\"#[welm] static `";
    if (token.is_raw) text += "r#";
    text += token.text;
    text += "` was read while its initializer was running\"";
    return call.arena.keep(std::move(text));
  }

  void compute_value() {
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
        b.punct('*');
        path({"core", "ptr", "addr_of_mut"});
        b.punct('!');
        b.group(Delimiter::Parenthesis, [&] { name(names.storage); });
        b.punct('=');
        b.ident("Some");
        parens("val");
        b.punct(';');
      });
      state_call("store", [&] {
        done();
        b.punct(',');
        ordering("Release");
      });
      b.punct(';');
    });
  }

  void registration_static(const TokenStream& sections) {
    plain_retention(b);
    plain_lint_attributes(b);
    b.append(sections);
    b.ident("static");
    name(names.welm);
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
        name(names.init);
        empty_parens();
        b.punct(';');
      });
      b.punct(';');
      b.ident("initer");
    });
    b.punct(';');
  }
};

}  // namespace

TokenStream static_constructor(const MacroCall& call, const StaticItem& item,
                               const StaticIdents& idents) {
  TokenStream sections = constructor_section_attributes();
  TokenStream out;
  TokenBuilder b(out);
  StaticType type(call.input, item.ty);
  StaticWriter w{b, call, item, type, idents};
  unsupported_target_guard(b, MacroName::Welm);
  w.storage_static();
  w.state_static();
  w.wrapper_type();
  w.user_static();
  w.deref_impl();
  w.init_function();
  w.registration_static(sections);
  return out;
}

}  // namespace welm
