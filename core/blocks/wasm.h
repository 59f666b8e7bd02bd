// What WebAssembly needs beyond its constructor section (wasm.rs.in):
// wasm-ld calls the constructors of a module without a start function (no
// WASI `_start`) at the start of every exported function, so each start-up
// function runs its constructor only the first time; and a module without
// WASI has no process exit to run exit functions at.
#pragma once

#include "output/pieces.h"

namespace welm {

// `#[cfg(«the targets that call constructors at every export»)] { ... }`
// at the top of a `#[welm]` fn's start-up function, which returns from the
// second call on.
Piece wasm_once_guard(Pieces& p);

// `#[cfg(«the targets without a process exit»)] compile_error!("...");`
// for `#[zarn]`.
Piece wasm_zarn_refusal(Pieces& p);

}  // namespace welm
