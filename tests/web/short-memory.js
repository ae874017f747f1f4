// Runs the WebAssembly engine under Node.js as a browser that refuses it
// more than LIMIT MiB of memory would:
//
//   node tests/web/short-memory.js ENGINE.js LIMIT
//
// The engine's JavaScript takes a memory made in advance from Module, as a
// page may give it one; it runs here in a function whose Module parameter
// is that object, with what Node.js gives a module besides.
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const file = path.resolve(process.argv[2]);
const limitMiB = Number(process.argv[3]);
const pageBytes = 65536;
const memory = new WebAssembly.Memory({
  initial: (64 << 20) / pageBytes, // the engine's INITIAL_MEMORY
  maximum: (limitMiB << 20) / pageBytes,
  shared: true,
});
const run = vm.runInThisContext(
  "(function (exports, require, module, __filename, __dirname, Module) {" +
    fs.readFileSync(file, "utf8") + "\n})",
  { filename: file });
run(exports, require, module, file, path.dirname(file), { wasmMemory: memory });
