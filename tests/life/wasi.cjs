// Runs life.rs built for wasm32-wasip1 under node:wasi (preview 1) with the
// arguments after the module's path, this process's WELM_LIFE* variables,
// and WELM_LIFE_DIR preopened as /life. Ends with the module's exit status,
// or with 134 when the module traps (its abort).
'use strict';
const fs = require('fs');
const { WASI } = require('node:wasi');

const env = {};
for (const [name, value] of Object.entries(process.env)) {
  if (name.startsWith('WELM_LIFE')) env[name] = value;
}
const preopens = {};
if (env.WELM_LIFE_DIR) {
  preopens['/life'] = env.WELM_LIFE_DIR;
  env.WELM_LIFE_DIR = '/life';
}
const wasi = new WASI({ version: 'preview1', args: process.argv.slice(2), env, preopens, returnOnExit: true });
const wasmModule = new WebAssembly.Module(fs.readFileSync(process.argv[2]));
const instance = new WebAssembly.Instance(wasmModule, { wasi_snapshot_preview1: wasi.wasiImport });
let status;
try {
  status = wasi.start(instance);
} catch (error) {
  fs.writeSync(2, `wasi: ${error}\n`);
  process.exit(134);
}
process.exit(status);
