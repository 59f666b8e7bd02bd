// The user's function written out again: see function_again.h.
#include "blocks/function_again.h"

#include "blocks/function_again.rs.inc"
#include "blocks/function_call.rs.inc"

namespace welm {

namespace {

// The generated caller of the function: `unsafe extern "C" fn` for a safe
// function, `extern "C" fn` for an `unsafe` one, whose call then stands in
// an `unsafe` block of its own. The call site of a local macro carries the
// user's edition, so an unsafe call directly in an `unsafe fn` body would
// meet `unsafe_op_in_unsafe_fn`; an `unsafe` block inside an `unsafe fn`
// is `unused_unsafe` on older compilers. A safe caller with the block is
// clean on both, and its address converts to the unsafe pointer type.
bool caller_is_unsafe(const FunctionItem& function) { return function.unsafe_keyword == kNoToken; }

template <typename T>
Piece fill_call(Pieces& p, Piece function) {
  Holes<T> h;
  h[T::function] = function;
  return p.fill(h);
}

}  // namespace

Piece function_again(Pieces& p, const ExpansionContext& call, const FunctionItem& function) {
  using T = templates::FunctionAgain;
  const TokenView input = call.input;
  Array<Piece> attrs(call.arena);
  attrs.reserve(function.attributes.size());
  for (const Attribute& attr : function.attributes) attrs.push_back(p.copy(input, attr.tokens));
  Piece qualifiers[4];
  std::size_t count = 0;
  const std::uint32_t keywords[] = {function.default_keyword, function.const_keyword,
                                    function.unsafe_keyword, function.safe_keyword};
  for (std::uint32_t kw : keywords) {
    if (kw != kNoToken) qualifiers[count++] = p.copy_tree(input, kw);
  }
  Holes<T> h;
  h[T::attrs] = p.sequence(attrs);
  h[T::vis] = function.has_visibility ? p.copy(input, function.visibility) : Piece::empty();
  h[T::qualifiers] = p.sequence(Span<const Piece>(qualifiers, count));
  if (function.extern_keyword != kNoToken) {
    Piece abi[2] = {p.copy_tree(input, function.extern_keyword), Piece::empty()};
    if (function.abi != kNoToken) abi[1] = p.copy_tree(input, function.abi);
    h[T::abi] = p.sequence(abi);
  } else if (input[function.ident].text != "main") {
    h[T::abi] = p.write([](TokenBuilder& b) { b.ident("extern"); });
  } else {
    h[T::abi] = Piece::empty();
  }
  h[T::ident] = p.copy_tree(input, function.ident);
  h[T::body] = p.copy_tree(input, function.body);
  return p.fill(h);
}

Piece caller_unsafety(Pieces& p, const FunctionItem& function) {
  if (!caller_is_unsafe(function)) return Piece::empty();
  return p.write([](TokenBuilder& b) { b.ident("unsafe"); });
}

Piece call_function(Pieces& p, const ExpansionContext& call, const FunctionItem& function) {
  Piece f = p.copy_tree(call.input, function.ident);
  if (caller_is_unsafe(function)) return fill_call<templates::CallExpression>(p, f);
  return fill_call<templates::UnsafeCallExpression>(p, f);
}

}  // namespace welm
