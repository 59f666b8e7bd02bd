// The function constructor expansion (function_constructor.rs.in).
#include "constructor/function_constructor.h"

#include "blocks/function_again.h"
#include "blocks/item_attributes.h"
#include "blocks/priority_sections.h"
#include "blocks/registration.h"
#include "blocks/retention.h"
#include "blocks/target_guard.h"
#include "blocks/text_sections.h"
#include "blocks/wasm.h"
#include "constructor/function_constructor.rs.inc"

namespace welm {

// Builds the expansion from the inside out. The start-up function's holes are filled first and
// become the `functions` of a Registration, the registration static made from that fills one hole
// of the outer template, and write_out turns the outer holes into the result. One Pieces object
// makes the parts at each level, over the call's arena and input.
Written function_constructor(const ExpansionContext& call, const FunctionItem& function,
                             const ParsedIdent& welm_ident) {
  Pieces p(call.arena, call.input);
  Piece name = p.ident(welm_ident);

  using S = templates::StartupFunction;
  Holes<S> startup;
  startup[S::text_section] = startup_text_section(p);
  startup[S::unsafety] = caller_unsafety(p, function);
  startup[S::name] = name;
  startup[S::wasm_once] = wasm_once_guard(p);
  startup[S::call] = call_function(p, call, function);

  Registration r;
  r.retention = function_retention(p, call.options);
  r.sections = registration_section_attributes(p, call);
  // The same piece names the start-up template's hole above, so the two levels agree on the
  // identifier.
  r.name = name;
  r.type = p.fill(Holes<templates::StartupType>{});
  r.functions = p.fill(startup);

  using T = templates::FunctionConstructor;
  Holes<T> h;
  h[T::guard] = unsupported_target_guard(p, MacroName::Welm);
  h[T::priority_refusal] = priority_refusal(p, call, function.attributes, MacroName::Welm);
  h[T::function] = function_again(p, call, function);
  // Copied separately from the function: a registration that outlived a function removed by its
  // `cfg` would call a name that does not exist.
  h[T::cfgs] =
      p.write([&](TokenBuilder& b) { copy_cfg_attributes(b, call.input, function.attributes); });
  h[T::registration] = registration_static(p, r);

  return p.write_out(h);
}

}  // namespace welm
