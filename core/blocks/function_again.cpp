// The user's function written out again: see function_again.h.
#include "blocks/function_again.h"

#include "blocks/function_call.rs.inc"

namespace welm {

namespace {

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

bool caller_is_unsafe(const FunctionItem& function) { return function.unsafe_kw == kNoToken; }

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
