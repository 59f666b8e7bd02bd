// Runs a WASI command under node:wasi (preview 1) with the arguments after
// the module's path, and prints its exit status last.
'use strict';
const fs = require('fs');
const { WASI } = require('node:wasi');
const wasi = new WASI({ version: 'preview1', args: process.argv.slice(2), env: {}, returnOnExit: true });
const wasmModule = new WebAssembly.Module(fs.readFileSync(process.argv[2]));
const instance = new WebAssembly.Instance(wasmModule, { wasi_snapshot_preview1: wasi.wasiImport });
console.log(`exit status ${wasi.start(instance)}`);
