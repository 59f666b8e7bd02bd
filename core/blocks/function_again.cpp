// The user's function written out again: see function_again.h.
#include "blocks/function_again.h"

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
bool caller_is_unsafe(const FunctionItem& function) { return function.unsafe_kw == kNoToken; }

template <typename T>
TokenRange fill_call(Pieces& p, TokenRange function) {
  Holes<T> h;
  h[T::function] = function;
  return p.fill(h);
}

}  // namespace

void function_again(TokenBuilder& b, const MacroCall& call, const FunctionItem& function) {
  const TokenStream& input = call.input;
  for (const Attribute& attr : function.attrs) b.copy(input, attr.tokens);
  if (function.has_visibility) b.copy(input, function.vis);
  // `default` is only valid in trait impls, `safe` only inside extern
  // blocks: both are kept, so the compiler says so.
  if (function.default_kw != kNoToken) b.copy_tree(input, function.default_kw);
  if (function.const_kw != kNoToken) b.copy_tree(input, function.const_kw);
  if (function.unsafe_kw != kNoToken) b.copy_tree(input, function.unsafe_kw);
  if (function.safe_kw != kNoToken) b.copy_tree(input, function.safe_kw);
  if (function.extern_kw != kNoToken) {
    b.copy_tree(input, function.extern_kw);
    if (function.abi != kNoToken) b.copy_tree(input, function.abi);
  } else if (input[function.ident].text != "main") {
    // `main` keeps the Rust calling convention: a crate's entry point must
    // have it.
    b.ident("extern");
  }
  b.ident("fn");
  b.copy_tree(input, function.ident);
  b.group(Delimiter::Parenthesis, [] {});
  b.copy_tree(input, function.body);
}

TokenRange caller_unsafety(Pieces& p, const FunctionItem& function) {
  if (!caller_is_unsafe(function)) return TokenRange{};
  return p.write([](TokenBuilder& b) { b.ident("unsafe"); });
}

TokenRange call_function(Pieces& p, const MacroCall& call, const FunctionItem& function,
                         bool statement) {
  TokenRange f = p.copy_tree(call.input, function.ident);
  if (caller_is_unsafe(function)) {
    return statement ? fill_call<templates::CallStatement>(p, f)
                     : fill_call<templates::CallExpression>(p, f);
  }
  return statement ? fill_call<templates::UnsafeCallStatement>(p, f)
                   : fill_call<templates::UnsafeCallExpression>(p, f);
}

}  // namespace welm
