// Put before the WebAssembly engine's and bench's own JavaScript (em++
// --pre-js); it runs on the main thread and on every worker of a thread.

// One worker per processor, all started before main: the timer thread and
// the search threads after the first. A thread can only start from a worker
// made in advance (a worker made while main() runs would wait for the event
// loop that main() holds), so thread_num is honoured up to the processors.
var quorvantaProcessors = Math.max(1, (typeof navigator == "object" && navigator.hardwareConcurrency) ||
  (typeof require == "function" && (require("os").availableParallelism || (() => require("os").cpus().length))()) || 1);

// Node.js 18 and later have fetch(), which this emscripten's loader then
// tries on the .wasm file's path and fails; the file is read here instead.
if (typeof process == "object" && typeof require == "function" && !Module["ENVIRONMENT_IS_PTHREAD"] &&
    !Module["wasmBinary"]) {
  Module["wasmBinary"] = require("fs").readFileSync(__filename.replace(/\.js$/, ".wasm"));
}
