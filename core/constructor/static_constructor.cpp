// The static constructor expansion. The emitted items, in order («ident'»
// is the static's name resolved at the call site, «atomic» and «ordering X»
// the `::core::sync::atomic` paths, «MAX» `::core::primitive::usize::MAX`):
//
//   «guard»
//   #[doc(hidden)] «cfgs» «vis» struct «ident'» < T > {
//       __init : fn ( ) -> T , __marker : :: core :: marker :: PhantomData < T >
//   }
//   «attrs» «vis» static «ident» : «ident'» < «ty» > = {
//       fn «init» ( ) -> «ty» { «expr» }
//       «retention» «constructor section attributes»
//       static «welm» : unsafe extern "C" fn ( ) = {
//           «startup text section»
//           extern "C" fn «welm» ( ) { let _ = :: core :: ops :: Deref :: deref ( & «ident'» ) ; }
//           «welm»
//       } ;
//       «ident'» { __init : «init» , __marker : :: core :: marker :: PhantomData }
//   } ;
//   «cfgs» «lint attributes»
//   const _ : ( ) = {
//       static «state» : «atomic» :: AtomicUsize = «atomic» :: AtomicUsize :: new ( 0 ) ;
//       «storage attributes»
//       static mut «storage» : :: core :: mem :: MaybeUninit < «ty» > =
//           :: core :: mem :: MaybeUninit :: uninit ( ) ;
//       impl :: core :: ops :: Deref for «ident'» < «ty» > {
//           type Target = «ty» ;
//           #[inline]
//           fn deref ( & self ) -> & Self :: Target {
//               if «state» . load ( «ordering Acquire» ) != «MAX» { «init» ( self . __init ) ; }
//               unsafe { & * ( * :: core :: ptr :: addr_of ! ( «storage» ) ) . as_ptr ( ) }
//           }
//       }
//       #[cold] #[inline(never)]
//       fn «init» ( «init» : fn ( ) -> «ty» ) {
//           «thread functions: pthread_self and sched_yield, per target;
//            on wasm, single-thread stand-ins»
//           loop {
//               match «state» . compare_exchange ( 0 , «thread» , «ordering Acquire» ,
//                                                  «ordering Acquire» ) {
//                   Ok ( _ ) => break ,
//                   Err ( «MAX» ) => return ,
//                   Err ( _ ) => {
//                       if «state» . load ( «ordering Relaxed» ) == «thread» {
//                           :: core :: panic ! ( «message» )
//                       }
//                       :: core :: hint :: spin_loop ( ) ;
//                       unsafe { sched_yield ( ) ; }
//                   }
//               }
//           }
//           unsafe { :: core :: ptr :: write ( ( * :: core :: ptr :: addr_of_mut ! ( «storage» ) )
//                                               . as_mut_ptr ( ) , «init» ( ) ) ; }
//           «state» . store ( «MAX» , «ordering Release» ) ;
//       }
//   } ;
//
// «thread» is `unsafe { pthread_self ( ) } as «usize»`.
//
// The state is 0 before the value is computed, usize::MAX once it is, and
// while an initializer runs, the identity of the thread that runs it: a
// read from another thread waits (spinning once, then yielding), a read from
// the same thread (an initializer that reads its own static) panics with
// «message» instead of waiting for itself. The value is written before the
// state says so (release) and read after the state said so (acquire).
//
// What the user's code can name is the static and its type, as before;
// everything the protocol trusts (state, storage, the slow path) sits in the
// unnamed constant. The user's initializer stays inside the user's static,
// so the static's attributes (lints, `#[deprecated]`, `#[cfg]`) cover it as
// they would cover a plain static's initializer; the constant gets copies of
// the static's `cfg` and lint attributes, since it repeats the type. The
// generated code binds no local name: a user constant of any name cannot
// turn a binding into a pattern. A panicking initializer leaves the state
// claimed: later reads from that thread panic, other threads wait.
#include "constructor/static_constructor.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "blocks/attribute_writer.h"
#include "blocks/item_attributes.h"
#include "blocks/priority_sections.h"
#include "blocks/retention.h"
#include "blocks/target_guard.h"
#include "blocks/targets.h"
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

  // The static's name as the generated code names it (the wrapper type and
  // its one value): the user's location, resolved at the call site.
  void wrapper() {
    b.copy_tree(call.input, item.ident);
    b.set_origin(b.size() - 1, SpanOrigin::InputAtCallSite, item.ident);
  }
  void ty() { type.write(b); }
  void vis() {
    if (item.has_visibility) b.copy(call.input, item.vis);
  }
  void name(const ParsedIdent& id) { b.ident(id.name, id.is_raw); }
  void empty_parens() {
    b.group(Delimiter::Parenthesis, [] {});
  }

  void path(std::initializer_list<std::string_view> segments) { b.absolute_path(segments); }
  void primitive(std::string_view name) { path({"core", "primitive", name}); }
  void phantom_data() { path({"core", "marker", "PhantomData"}); }
  void atomic_usize() { path({"core", "sync", "atomic", "AtomicUsize"}); }
  void ordering(std::string_view order) { path({"core", "sync", "atomic", "Ordering", order}); }
  void done() {
    primitive("usize");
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

  // ( * :: core :: ptr :: «macro» ! ( «storage» ) ) . «method» ( )
  void storage_pointer(std::string_view macro, std::string_view method) {
    b.group(Delimiter::Parenthesis, [&] {
      b.punct('*');
      path({"core", "ptr", macro});
      b.punct('!');
      b.group(Delimiter::Parenthesis, [&] { name(names.storage); });
    });
    b.punct('.');
    b.ident(method);
    empty_parens();
  }

  // fn ( ) -> «ty»
  void init_type() {
    b.ident("fn");
    empty_parens();
    b.op("->");
    ty();
  }

  void wrapper_type() {
    word_list_attribute(b, "doc", {"hidden"});
    copy_cfg_attributes(b, call.input, item.attrs);
    vis();
    b.ident("struct");
    wrapper();
    b.punct('<');
    b.ident("T");
    b.punct('>');
    b.group(Delimiter::Brace, [&] {
      b.ident("__init");
      b.punct(':');
      b.ident("fn");
      empty_parens();
      b.op("->");
      b.ident("T");
      b.punct(',');
      b.ident("__marker");
      b.punct(':');
      phantom_data();
      b.punct('<');
      b.ident("T");
      b.punct('>');
    });
  }

  void user_static(const TokenStream& sections) {
    for (const Attribute& attr : item.attrs) {
      if (!acts_on_storage(call.input, attr)) b.copy(call.input, attr.tokens);
    }
    vis();
    b.ident("static");
    b.copy_tree(call.input, item.ident);
    b.punct(':');
    wrapper();
    b.punct('<');
    ty();
    b.punct('>');
    b.punct('=');
    b.group(Delimiter::Brace, [&] {
      // The initializer is the body of a function of the static's type:
      // checked and coerced against it as a static's initializer is.
      b.ident("fn");
      name(names.init);
      empty_parens();
      b.op("->");
      ty();
      b.group(Delimiter::Brace, [&] { write_expression(b, call.input, item.expr); });
      registration_static(sections);
      wrapper();
      b.group(Delimiter::Brace, [&] {
        b.ident("__init");
        b.punct(':');
        name(names.init);
        b.punct(',');
        b.ident("__marker");
        b.punct(':');
        phantom_data();
      });
    });
    b.punct(';');
  }

  void registration_static(const TokenStream& sections) {
    plain_retention(b);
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
      name(names.welm);
      empty_parens();
      b.group(Delimiter::Brace, [&] {
        b.ident("let");
        b.ident("_");
        b.punct('=');
        path({"core", "ops", "Deref", "deref"});
        b.group(Delimiter::Parenthesis, [&] {
          b.punct('&');
          wrapper();
        });
        b.punct(';');
      });
      name(names.welm);
    });
    b.punct(';');
  }

  void machinery() {
    copy_cfg_attributes(b, call.input, item.attrs);
    copy_lint_attributes(b, call.input, item.attrs);
    b.ident("const");
    b.ident("_");
    b.punct(':');
    empty_parens();
    b.punct('=');
    b.group(Delimiter::Brace, [&] {
      state_static();
      storage_static();
      deref_impl();
      slow_path();
    });
    b.punct(';');
  }

  void state_static() {
    b.ident("static");
    name(names.state);
    b.punct(':');
    atomic_usize();
    b.punct('=');
    atomic_usize();
    b.op("::");
    b.ident("new");
    b.group(Delimiter::Parenthesis, [&] { b.literal("0"); });
    b.punct(';');
  }

  void storage_static() {
    for (const Attribute& attr : item.attrs) {
      if (acts_on_storage(call.input, attr)) b.copy(call.input, attr.tokens);
    }
    b.ident("static");
    b.ident("mut");
    name(names.storage);
    b.punct(':');
    path({"core", "mem", "MaybeUninit"});
    b.punct('<');
    ty();
    b.punct('>');
    b.punct('=');
    path({"core", "mem", "MaybeUninit", "uninit"});
    empty_parens();
    b.punct(';');
  }

  void deref_impl() {
    b.ident("impl");
    path({"core", "ops", "Deref"});
    b.ident("for");
    wrapper();
    b.punct('<');
    ty();
    b.punct('>');
    b.group(Delimiter::Brace, [&] {
      b.ident("type");
      b.ident("Target");
      b.punct('=');
      ty();
      b.punct(';');
      attribute(b, [&] { b.ident("inline"); });
      b.ident("fn");
      b.ident("deref");
      b.group(Delimiter::Parenthesis, [&] {
        b.punct('&');
        b.ident("self");
      });
      b.op("->");
      b.punct('&');
      b.ident("Self");
      b.op("::");
      b.ident("Target");
      b.group(Delimiter::Brace, [&] {
        b.ident("if");
        state_call("load", [&] { ordering("Acquire"); });
        b.op("!=");
        done();
        b.group(Delimiter::Brace, [&] {
          name(names.init);
          b.group(Delimiter::Parenthesis, [&] {
            b.ident("self");
            b.punct('.');
            b.ident("__init");
          });
          b.punct(';');
        });
        b.ident("unsafe");
        b.group(Delimiter::Brace, [&] {
          b.punct('&');
          b.punct('*');
          storage_pointer("addr_of", "as_ptr");
        });
      });
    });
  }

  // #[cfg(«condition»)] extern «abi» { «link» fn pthread_self ( ) -> «id» ;
  //                                    «link» fn sched_yield ( ) -> i32 ; }
  // Windows names its functions differently: the declarations keep the
  // Unix names and link to the Windows ones, so the loop reads the same.
  template <typename Condition>
  void thread_functions(Condition&& condition, std::string_view abi, std::string_view id,
                        bool windows) {
    attribute(b, [&] {
      b.ident("cfg");
      b.group(Delimiter::Parenthesis, condition);
    });
    b.ident("extern");
    b.literal(abi);
    b.group(Delimiter::Brace, [&] {
      auto declare = [&](std::string_view function, std::string_view link_name,
                         std::string_view result) {
        if (windows) {
          attribute(b, [&] {
            b.ident("link_name");
            b.punct('=');
            b.literal(link_name);
          });
        }
        b.ident("fn");
        b.ident(function);
        empty_parens();
        b.op("->");
        primitive(result);
        b.punct(';');
      };
      declare("pthread_self", "\"GetCurrentThreadId\"", id);
      declare("sched_yield", "\"SwitchToThread\"", "i32");
    });
  }

  void illumos() {
    b.ident("target_os");
    b.punct('=');
    b.literal("\"illumos\"");
  }

  void all_thread_functions() {
    thread_functions(
        [&] {
          b.ident("not");
          b.group(Delimiter::Parenthesis, [&] {
            b.ident("any");
            b.group(Delimiter::Parenthesis, [&] {
              b.ident("windows");
              b.punct(',');
              illumos();
              b.punct(',');
              wasm_family_condition(b);
            });
          });
        },
        "\"C\"", "usize", false);
    thread_functions([&] { illumos(); }, "\"C\"", "u32", false);
    thread_functions([&] { b.ident("windows"); }, "\"system\"", "u32", true);
    single_thread_functions();
  }

  // WebAssembly is taken as one thread, with none to tell apart and none to
  // yield to (a module with threads and shared memory is not):
  //
  //   #[cfg(«wasm»)] unsafe fn pthread_self ( ) -> «usize» { 1 }
  //   #[cfg(«wasm»)] unsafe fn sched_yield ( ) -> «i32» { 0 }
  void single_thread_functions() {
    auto define = [&](std::string_view function, std::string_view result, std::string_view value) {
      attribute(b, [&] {
        b.ident("cfg");
        b.group(Delimiter::Parenthesis, [&] { wasm_family_condition(b); });
      });
      b.ident("unsafe");
      b.ident("fn");
      b.ident(function);
      empty_parens();
      b.op("->");
      primitive(result);
      b.group(Delimiter::Brace, [&] { b.literal(value); });
    };
    define("pthread_self", "usize", "1");
    define("sched_yield", "i32", "0");
  }

  // unsafe { pthread_self ( ) } as «usize»
  void this_thread() {
    b.ident("unsafe");
    b.group(Delimiter::Brace, [&] {
      b.ident("pthread_self");
      empty_parens();
    });
    b.ident("as");
    primitive("usize");
  }

  // :: core :: result :: Result :: «variant» ( «pattern» ) => «arm» ,
  template <typename Pattern, typename Arm>
  void result_arm(std::string_view variant, Pattern&& pattern, Arm&& arm) {
    path({"core", "result", "Result", variant});
    b.group(Delimiter::Parenthesis, pattern);
    b.op("=>");
    arm();
  }

  void slow_path() {
    attribute(b, [&] { b.ident("cold"); });
    word_list_attribute(b, "inline", {"never"});
    b.ident("fn");
    name(names.init);
    b.group(Delimiter::Parenthesis, [&] {
      name(names.init);
      b.punct(':');
      init_type();
    });
    b.group(Delimiter::Brace, [&] {
      all_thread_functions();
      claim_loop();
      b.ident("unsafe");
      b.group(Delimiter::Brace, [&] {
        path({"core", "ptr", "write"});
        b.group(Delimiter::Parenthesis, [&] {
          storage_pointer("addr_of_mut", "as_mut_ptr");
          b.punct(',');
          name(names.init);
          empty_parens();
        });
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

  void claim_loop() {
    b.ident("loop");
    b.group(Delimiter::Brace, [&] {
      b.ident("match");
      state_call("compare_exchange", [&] {
        b.literal("0");
        b.punct(',');
        this_thread();
        b.punct(',');
        ordering("Acquire");
        b.punct(',');
        ordering("Acquire");
      });
      b.group(Delimiter::Brace, [&] {
        result_arm(
            "Ok", [&] { b.ident("_"); }, [&] { b.ident("break"); });
        b.punct(',');
        result_arm(
            "Err", [&] { done(); }, [&] { b.ident("return"); });
        b.punct(',');
        result_arm(
            "Err", [&] { b.ident("_"); },
            [&] {
              b.group(Delimiter::Brace, [&] {
                b.ident("if");
                state_call("load", [&] { ordering("Relaxed"); });
                b.op("==");
                this_thread();
                b.group(Delimiter::Brace, [&] {
                  path({"core", "panic"});
                  b.punct('!');
                  b.group(Delimiter::Parenthesis, [&] { b.literal(reentry_message()); });
                });
                path({"core", "hint", "spin_loop"});
                empty_parens();
                b.punct(';');
                b.ident("unsafe");
                b.group(Delimiter::Brace, [&] {
                  b.ident("sched_yield");
                  empty_parens();
                  b.punct(';');
                });
              });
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
};

}  // namespace

TokenStream static_constructor(const MacroCall& call, const StaticItem& item,
                               const StaticIdents& idents, std::uint32_t priority) {
  TokenStream sections = registration_section_attributes(call.arena, priority);
  TokenStream out;
  TokenBuilder b(out);
  StaticType type(call.input, item.ty);
  StaticWriter w{b, call, item, type, idents};
  unsupported_target_guard(b, MacroName::Welm);
  if (priority != 0) {
    // Gone with the static when its `cfg` removes it.
    copy_cfg_attributes(b, call.input, item.attrs);
    apple_priority_refusal(b, MacroName::Welm);
  }
  w.wrapper_type();
  w.user_static(sections);
  w.machinery();
  return out;
}

}  // namespace welm
