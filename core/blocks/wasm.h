// What WebAssembly needs beyond its constructor section: wasm-ld calls the
// constructors of a module without a start function (no WASI `_start`) at
// the start of every exported function, so each start-up function runs its
// constructor only the first time; and a module without WASI has no process
// exit to run exit functions at.
#pragma once

#include "syntax/token_builder.h"

namespace welm {

// At the top of a start-up function's body:
//
//   #[cfg(«wasm»)] {
//       static ONCE : «atomic» :: AtomicBool = «atomic» :: AtomicBool :: new ( false ) ;
//       if ONCE . load ( «ordering Relaxed» ) { return «value» ; }
//       ONCE . store ( true , «ordering Relaxed» ) ;
//   }
//
// «value» is `0` when `returns_zero`, nothing otherwise. The module runs on
// one thread until the first export returns, so a load and a store suffice
// (and exist on every wasm target, with or without atomics).
void wasm_once_guard(TokenBuilder& b, bool returns_zero);

// `#[cfg(all(«wasm», not(target_os = "wasi")))] compile_error!("...")` for
// `#[zarn]`.
void wasm_zarn_refusal(TokenBuilder& b);

}  // namespace welm
