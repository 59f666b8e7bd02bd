// Runs life.rs built for wasm32-unknown-unknown under node's WebAssembly
// API: the module's imports read this process's environment and write the
// module's report to standard error; calling the export welm_life_main runs
// the constructors first (wasm-ld calls them at the start of every export of
// a module without a start function), then `main`'s cell. A trap (the
// module's abort) ends this process with status 134.
'use strict';
const fs = require('fs');

const wasmModule = new WebAssembly.Module(fs.readFileSync(process.argv[2]));
let memory;
const bytes = (pointer, length) => new Uint8Array(memory.buffer, pointer, length);
const imports = {
  welm_life: {
    environment_variable(name, nameLength, buffer, size) {
      const value = process.env[Buffer.from(bytes(name, nameLength)).toString('utf8')];
      if (value === undefined) return -1;
      const encoded = Buffer.from(value, 'utf8');
      if (encoded.length > size) return -1;
      bytes(buffer, encoded.length).set(encoded);
      return encoded.length;
    },
    report(line, length) {
      fs.writeSync(2, Buffer.from(bytes(line, length)));
    },
  },
};
const instance = new WebAssembly.Instance(wasmModule, imports);
memory = instance.exports.memory;
try {
  instance.exports.welm_life_main();
} catch (error) {
  fs.writeSync(2, `wasm: ${error}\n`);
  process.exit(134);
}
