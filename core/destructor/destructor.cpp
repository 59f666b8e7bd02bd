// The destructor expansion (destructor.rs.in).
#include "destructor/destructor.h"

#include "blocks/function_again.h"
#include "blocks/item_attributes.h"
#include "blocks/priority_sections.h"
#include "blocks/registration.h"
#include "blocks/retention.h"
#include "blocks/target_guard.h"
#include "blocks/targets.h"
#include "blocks/text_sections.h"
#include "blocks/wasm.h"
#include "destructor/destructor.rs.inc"

namespace welm {

// Builds the expansion in two layers. One template holds both generated functions, the exit
// function and the start-up function, each with its own text section; filled, it becomes the
// `functions` of a Registration. The registration static then fills a hole of the outer template,
// beside the user's function written out again.
Written destructor(const ExpansionContext& call, const FunctionItem& function,
                   const ParsedIdent& mod_ident, const ParsedIdent& zarn_ident) {
  Pieces p(call.arena, call.input);
  Piece mod_name = p.ident(mod_ident);

  using F = templates::DestructorFunctions;
  Holes<F> functions;
  functions[F::cxa_atexit] = condition(p, kCxaAtexitTargets);
  functions[F::exit_text_section] = exit_text_section(p);
  functions[F::unsafety] = caller_unsafety(p, function);
  functions[F::zarn_ident] = p.ident(zarn_ident);
  functions[F::call] = call_function(p, call, function);
  functions[F::startup_text_section] = startup_text_section(p);
  // The same piece is used as the registration's name below, so the functions and the registration
  // refer to one identifier.
  functions[F::mod_ident] = mod_name;

  Registration r;
  r.retention = plain_retention(p);
  // Takes the call as well, since a priority in its arguments orders this registration among the
  // constructors.
  r.sections = registration_section_attributes(p, call);
  r.name = mod_name;
  r.type = p.fill(Holes<templates::ExitType>{});
  r.functions = p.fill(functions);

  using T = templates::Destructor;
  Holes<T> h;
  h[T::guard] = unsupported_target_guard(p, MacroName::Zarn);
  h[T::priority_refusal] = priority_refusal(p, call, function.attributes, MacroName::Zarn);
  // The refusals are pieces like any other: nothing returns early here, and the function and
  // registration are still written out beside them.
  h[T::wasm_refusal] = wasm_zarn_refusal(p);
  h[T::function] = function_again(p, call, function);
  // The registration needs the function's own `cfg` conditions, because its exit function would
  // otherwise call a function that was configured out.
  h[T::cfgs] =
      p.write([&](TokenBuilder& b) { copy_cfg_attributes(b, call.input, function.attributes); });
  h[T::registration] = registration_static(p, r);

  return p.write_out(h);
}

}  // namespace welm
