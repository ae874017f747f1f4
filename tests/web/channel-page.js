// The page of tests/web/browser_channel_test.py: it starts the engine through
// engine-channel.js and keeps everything that passes, with the page's clock
// (ms since the page started), for the test to read:
//   window.engineLog  [{ms, kind: "sent" | "line" | "error" | "exit", text}]
//   window.send(text) writes text to the engine's input
//   window.closeInput() ends the engine's input
// A line given as ?first=... is written at once, before the engine's worker
// has even loaded.
import { sharedMemoryAvailable, startEngine } from "/engine/engine-channel.js";

const log = [];
const note = (kind, text) => log.push({ ms: performance.now(), kind, text: String(text) });
window.engineLog = log;
window.isolated = sharedMemoryAvailable();
window.processors = navigator.hardwareConcurrency;
window.addEventListener("error", (event) => note("error", "page: " + event.message));

if (window.isolated) {
  const engine = startEngine({
    workerUrl: "/engine/engine-worker.js",
    onLine: (text) => note("line", text),
    onExit: (status) => note("exit", status),
    onError: (text) => note("error", text),
  });
  window.send = (text) => {
    note("sent", text);
    engine.write(text);
  };
  window.closeInput = () => {
    note("sent", "(end of input)");
    engine.close();
  };
  const first = new URLSearchParams(location.search).get("first");
  if (first !== null) window.send(first + "\n");
  engine.ready.then(() => note("ready", ""), (error) => note("error", "ready: " + error.message));
}
window.started = true;
