// Runs the WebAssembly engine in a Web Worker for a page; start it through
// engine-channel.js, which writes the engine's input. Keep it beside
// quorvanta.js, quorvanta.wasm and quorvanta.worker.js.
//
// Messages to the page:
//   {type: "channel", memory, address}  before main runs: the engine's memory
//       (a SharedArrayBuffer) and the address of its input ring in it
//   {type: "line", text}                each line the engine writes
//   {type: "error", text}               each line it writes to standard error
//   {type: "exit", status}              the engine has ended
"use strict";

// The folder this script was loaded from: the engine's files are beside it.
var engineFolder = self.location.href.replace(/[?#].*$/, "").replace(/[^/]*$/, "");

var Module = {
  print: function (text) {
    postMessage({ type: "line", text: text });
  },
  printErr: function (text) {
    postMessage({ type: "error", text: text });
  },
  locateFile: function (path) {
    return engineFolder + path;
  },
  // The engine's thread workers load this file, not the one that created
  // this worker (emscripten would give them this script's own address).
  mainScriptUrlOrBlob: engineFolder + "quorvanta.js",
  onRuntimeInitialized: function () {
    // Before main: the engine reads no input until the page can write it.
    var address = Module._quorvanta_input_channel();
    postMessage({ type: "channel", memory: Module.wasmMemory.buffer, address: address });
  },
  onExit: function (status) {
    postMessage({ type: "exit", status: status });
  },
  onAbort: function (what) {
    postMessage({ type: "error", text: "The engine stopped: " + what });
    postMessage({ type: "exit", status: 1 });
  },
};

importScripts(engineFolder + "quorvanta.js");
