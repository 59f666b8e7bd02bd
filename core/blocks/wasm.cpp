// The WebAssembly blocks: see wasm.h.
#include "blocks/wasm.h"

#include "blocks/messages.h"
#include "blocks/targets.h"
#include "blocks/wasm.rs.inc"

namespace welm {

// Takes no target: the block is written with its cfg, and the Rust compiler keeps or drops it for
// the target being built.
Piece wasm_once_guard(Pieces& p) {
  using T = templates::WasmOnceGuard;
  Holes<T> h;
  h[T::every_export] = condition(p, kEveryExportTargets);
  return p.fill(h);
}

Piece wasm_zarn_refusal(Pieces& p) {
  using T = templates::WasmZarnRefusal;
  Holes<T> h;
  h[T::no_exit] = condition(p, kNoExitTargets);
  // The message fills its hole as a literal, the argument of compile_error!.
  h[T::message] = p.literal(message_literals::kZarnWasmWithoutWasi);
  return p.fill(h);
}

}  // namespace welm
