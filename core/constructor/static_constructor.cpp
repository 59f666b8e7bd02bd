// The static constructor expansion (static_constructor.rs.in).
#include "constructor/static_constructor.h"

#include "blocks/item_attributes.h"
#include "blocks/messages.h"
#include "blocks/priority_sections.h"
#include "blocks/registration.h"
#include "blocks/retention.h"
#include "blocks/target_guard.h"
#include "blocks/targets.h"
#include "blocks/text_sections.h"
#include "constructor/expression.h"
#include "constructor/static_constructor.rs.inc"
#include "constructor/static_type.h"
#include "support/text_builder.h"

namespace welm {

namespace {

// The re-entry panic's text around the static's name.
constexpr std::size_t kReentryAt = messages::placeholder_at(messages::kStaticReentry);
// Must hold before the two slices below, which use the offset as their bounds; without a
// placeholder there is no point at which to split the message.
static_assert(kReentryAt != Text::kNotFound, "the re-entry panic names the static");
constexpr Text kReentryBefore = messages::kStaticReentry.slice(0, kReentryAt);
// Starts past the placeholder itself, so that before, name and after joined together give the
// message with the name in its place.
constexpr Text kReentryAfter =
    messages::kStaticReentry.slice(kReentryAt + messages::kPlaceholder.size());

// A string literal: `before`, the static's name as written, `after`.
Text about_static(const ExpansionContext& call, const StaticItem& item, Text before, Text after) {
  // `before` and `after` go between the quotes unescaped, so they must not contain a quote or a
  // backslash.
  const Token& token = call.input[item.ident];
  // The 4 extra bytes are the two quotes and the two characters of `r#`, so the capacity is exact
  // for a raw identifier and 2 over for a plain one.
  TextBuilder text(call.arena, before.size() + token.text.size() + after.size() + 4);
  text += '"';
  text += before;
  // The token's text leaves out the raw prefix and keeps it as a flag, so it is put back here to
  // show the name as the user wrote it.
  if (token.is_raw) text += "r#";
  text += token.text;
  text += after;
  text += '"';
  return text.text();
}

// The static's attributes that act on its storage, or (`storage` false) the
// others, as written.
Piece storage_attributes(Pieces& p, const ExpansionContext& call, const StaticItem& item,
                         bool storage) {
  return p.write([&](TokenBuilder& b) {
    for (const Attribute& attr : item.attributes) {
      // Comparing the predicate with the flag lets one loop serve both halves: a call with false
      // and a call with true together copy each attribute once, in source order.
      if (acts_on_storage(call.input, attr) == storage) b.copy(call.input, attr.tokens);
    }
  });
}

// `wrapper<ty>`, located where the user wrote the type (resolved at the call
// site), so that what the compiler says of the static's type points there.
Piece static_type(Pieces& p, const ExpansionContext& call, const StaticItem& item,
                  const ParsedIdent& wrapper) {
  // Ends as the start of the type's last tree, stepping over whole groups. For the two tokens of
  // `&str` at 5 and 6, with the range's end at 7, `last` goes from 5 to 6.
  std::uint32_t last = item.ty.begin;
  for (std::uint32_t i = item.ty.begin; i < item.ty.end; i = next_tree(call.input, i)) last = i;
  return p.write([&](TokenBuilder& b) {
    b.ident(wrapper.name, wrapper.is_raw);
    // set_origin works on the token just appended, so it has to follow each append directly,
    // before anything else is written.
    b.set_origin(b.size() - 1, SpanOrigin::InputAtCallSite, item.ty.begin);
    b.punct('<');
    b.set_origin(b.size() - 1, SpanOrigin::InputAtCallSite, item.ty.begin);
    StaticType(call.input, item.ty, call.arena).write(b);
    b.punct('>');
    // The opening tokens point at the type's first token and this one at its last tree, so the run
    // from wrapper to `>` covers the whole type in the user's source.
    b.set_origin(b.size() - 1, SpanOrigin::InputAtCallSite, last);
  });
}

}  // namespace

// Works in two stages that share the Pieces object. The start-up function, which only needs to
// name the static to read it, is wrapped in a Registration; then the outer template receives that
// registration along with the wrapper type, the initializer, the storage and the state. The
// identifiers in `idents` must differ from one another, since each names a separate generated
// item.
Written static_constructor(const ExpansionContext& call, const StaticItem& item,
                           const StaticIdents& idents) {
  Pieces p(call.arena, call.input);
  // The static as the start-up function reads it: the user's location,
  // resolved at the call site.
  Piece value = p.write([&](TokenBuilder& b) {
    b.copy_tree(call.input, item.ident);
    // Replaces the location that copy_tree gave the identifier; an identifier is a single token,
    // so the last one in the builder is the whole copy.
    b.set_origin(b.size() - 1, SpanOrigin::InputAtCallSite, item.ident);
  });
  Piece welm = p.ident(idents.welm);

  using S = templates::StaticStartupFunction;
  Holes<S> startup;
  startup[S::text_section] = startup_text_section(p);
  startup[S::name] = welm;
  startup[S::value] = value;

  Registration r;
  r.retention = plain_retention(p);
  r.sections = registration_section_attributes(p, call);
  r.name = welm;
  r.type = p.fill(Holes<templates::StaticStartupType>{});
  r.functions = p.fill(startup);

  using T = templates::StaticConstructor;
  Holes<T> h;
  h[T::guard] = unsupported_target_guard(p, MacroName::Welm);
  h[T::priority_refusal] = priority_refusal(p, call, item.attributes, MacroName::Welm);
  h[T::cfgs] =
      p.write([&](TokenBuilder& b) { copy_cfg_attributes(b, call.input, item.attributes); });
  // Without a written visibility the hole gets an empty piece, and the optional range is not read.
  h[T::vis] = item.has_visibility ? p.copy(call.input, item.visibility) : Piece::empty();
  h[T::wrapper] = p.ident(idents.wrapper);
  h[T::wrapper_doc] = p.literal(about_static(
      call, item, "The type of the `#[welm]` static `",
      "`: it dereferences to the value, computed once, when the program or library is loaded "
      "(or by the first read, if that comes earlier)."));
  // The attributes that act on storage are held back here and go into `storage_attrs` below, so
  // neither half may be dropped without losing what the user wrote.
  h[T::attrs] = storage_attributes(p, call, item, false);
  h[T::ident] = p.copy_tree(call.input, item.ident);
  h[T::ty] =
      p.write([&](TokenBuilder& b) { StaticType(call.input, item.ty, call.arena).write(b); });
  // The same type as in `ty`, but inside the wrapper's angle brackets and with the outer tokens
  // located at the user's type.
  h[T::static_type] = static_type(p, call, item, idents.wrapper);
  h[T::expr] =
      p.write([&](TokenBuilder& b) { write_expression(b, call.input, item.expr, call.arena); });
  h[T::registration] = registration_static(p, r);
  h[T::init] = p.ident(idents.init);
  h[T::state] = p.ident(idents.state);
  h[T::lints] =
      p.write([&](TokenBuilder& b) { copy_lint_attributes(b, call.input, item.attributes); });
  h[T::storage_attrs] = storage_attributes(p, call, item, true);
  h[T::storage] = p.ident(idents.storage);
  h[T::narrow_thread_id] = condition(p, kNarrowThreadTerms);
  h[T::single_thread] = condition(p, kSingleThreadTargets);
  h[T::windows_threads] = condition(p, kWindowsThreadTargets);
  h[T::message] = p.literal(about_static(call, item, kReentryBefore, kReentryAfter));

  return p.write_out(h);
}

}  // namespace welm
