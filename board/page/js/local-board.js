// The board's API answered in the page itself, for the page opened from its
// static folder: board-core.js is the board server's own code (its routes,
// game, referee, SGF and analysis) compiled to WebAssembly, and its engine is
// the WebAssembly engine in a Web Worker (engine-channel.js). Nothing leaves
// the browser; saved games stay in its storage.
import { startEngine, sharedMemoryAvailable } from "../engine-channel.js";

export const NoSharedMemory =
  "This page runs the engine inside your browser, on threads that share memory, and the browser " +
  "offers no shared memory to this page. That needs the page served over https, or from this " +
  "computer itself (localhost), rather than opened from a file or a plain http address: any web " +
  "host serves the folder, and so does quorvanta-board --static FOLDER. Use a current Chrome, " +
  "Edge, Firefox or Safari, outside a private window; the page then sets itself up and reloads once.";

// Requests whose success changes the saved games (a deletion among them),
// which are then written to the browser's storage before the page hears of it.
const Saving = new Set(["/api/save", "/api/records", "/api/analysis/save", "/api/import"]);
const saves = (path) => Saving.has(path) || path.startsWith("/api/delete/");

let core = null;
let loading = null;
let lastRequest = 0;
const waiting = new Map();
const engines = new Map();

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error("The page could not load " + src + "."));
    document.head.appendChild(script);
  });
}

// Calls use(pointer) with text copied into the board's memory.
function withText(text, use) {
  const size = core.lengthBytesUTF8(text) + 1;
  const pointer = core._malloc(size);
  core.stringToUTF8(text, pointer, size);
  try {
    use(pointer, size - 1);
  } finally {
    core._free(pointer);
  }
}

async function load() {
  if (!sharedMemoryAvailable()) {
    // On a host that sends no isolation headers the service worker installs
    // itself and reloads the page once: the message is for a page it leaves as it is.
    const worker = navigator.serviceWorker;
    if (worker && !worker.controller)
      await Promise.race([worker.ready.then(() => new Promise((done) => setTimeout(done, 2000))),
        new Promise((done) => setTimeout(done, 4000))]);
    throw new Error(NoSharedMemory);
  }
  await loadScript("board-core.js");
  // The board's threads ask the page for these, on the page's own thread.
  const hooks = {
    quorvantaStartEngine(id) {
      const engine = startEngine({
        workerUrl: "engine-worker.js",
        onLine: (line) => withText(line + "\n", (pointer, length) => core._board_engine_output(id, pointer, length)),
        onExit: (status) => {
          engines.delete(id);
          core._board_engine_exited(id, status);
        },
      });
      engines.set(id, engine);
      return true;
    },
    quorvantaWriteEngine(id, text) {
      const engine = engines.get(id);
      if (!engine) return false;
      engine.write(text);
      return true;
    },
    quorvantaKillEngine(id) {
      const engine = engines.get(id);
      engines.delete(id);
      if (engine) engine.terminate();
    },
    quorvantaReply(id, pointer) {
      const text = core.UTF8ToString(pointer);
      core._free(pointer);
      const resolve = waiting.get(id);
      waiting.delete(id);
      if (resolve) resolve(JSON.parse(text));
    },
  };
  core = await createBoardCore(hooks);
  const processors = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 64));
  withText("/records", (pointer) => core._board_start(processors, pointer));
}

// A file's bytes as characters U+0000 to U+00FF, one a byte, which the
// board's code makes bytes again.
function bytesText(bytes) {
  let text = "";
  for (let k = 0; k < bytes.length; k += 8192) text += String.fromCharCode(...bytes.subarray(k, k + 8192));
  return text;
}

// Answers as the board server would: {status, type, body}.
export async function request(method, path, params, body) {
  if (!loading) loading = load();
  await loading;
  const id = ++lastRequest;
  const answered = new Promise((resolve) => waiting.set(id, resolve));
  const text = JSON.stringify({
    method,
    path,
    params: params ? Object.entries(params).map(([name, value]) => [name, String(value)]) : [],
    body: body === undefined ? "" : typeof body === "string" ? body : body instanceof Uint8Array ? bytesText(body) : JSON.stringify(body),
    bytes: body instanceof Uint8Array,
  });
  withText(text, (pointer) => core._board_request(id, pointer));
  const reply = await answered;
  if (method === "POST" && reply.status === 200 && saves(path) && !(await core.quorvantaKeepRecords()))
    return { status: 500, type: "application/json",
      body: JSON.stringify({ error: "The game could not be kept in the browser's storage." }) };
  return reply;
}
