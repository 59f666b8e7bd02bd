// Instantiates a module built from module.rs with node's WebAssembly API,
// calls its exports, and prints what they report; run.sh compares the
// output with expected.stdout.
'use strict';
const fs = require('fs');
const wasmModule = new WebAssembly.Module(fs.readFileSync(process.argv[2]));
const imports = WebAssembly.Module.imports(wasmModule).map((i) => `${i.module}.${i.name}`);
console.log(`imports: [${imports.join(', ')}]`);
const wasm = new WebAssembly.Instance(wasmModule, {}).exports;
const log = () => {
  const n = wasm.welm_log_len();
  const entries = [];
  for (let i = 0; i < n; i++) entries.push(wasm.welm_log_at(i));
  return entries.join(', ');
};
console.log(`log after the first call: [${log()}]`);
console.log(`runs the first export found: ${wasm.welm_seen_by_first_export()}`);
console.log(`SQUARES sum: ${wasm.welm_squares_sum()}`);
for (let i = 0; i < 3; i++) wasm.welm_squares_sum();
console.log(`log after more calls: [${log()}]`);
