// Starts the WebAssembly engine in a Web Worker (engine-worker.js) and talks
// to it in the engine's own protocol: lines in, lines out.
//
//   const engine = startEngine({workerUrl, onLine, onExit, onError});
//   engine.write("START 15\n"); ... await engine.ready; ... engine.close();
//
// The engine's input is a ring of bytes in the engine's own memory, shared
// with the page (see protocol/Platform.cpp): a message to the worker would
// only be seen once the engine waits for input, never during a search, and a
// page's main thread may not block to hand bytes over. So write() copies the
// bytes into the ring and wakes the engine; a STOP written while the engine
// searches is seen by its timer thread within a millisecond or two.
//
// The shared memory needs a page that is cross-origin isolated (served with
// Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy:
// require-corp); sharedMemoryAvailable() tells whether it is.

// Whether this page can share memory with the engine's worker.
export const sharedMemoryAvailable = () =>
  typeof SharedArrayBuffer === "function" && globalThis.crossOriginIsolated === true;

// The ring's 32-bit words (protocol/Platform.cpp, InputRing): counts of bytes
// written and read (they only grow, wrapping at 2^32), the closed flag, the
// capacity; its bytes follow.
const WRITTEN = 0;
const READ = 1;
const CLOSED = 2;
const CAPACITY = 3;
const BYTES_OFFSET = 16;

// How long a write waits before trying again when the engine has not read
// enough of the ring to make room.
const RETRY_MS = 5;

// Starts the engine. onLine(text) gets each line the engine writes (without
// its newline), onExit(status) its exit status once it has ended (null if its
// worker failed), onError(text) what it writes to standard error and why a
// worker failed (console.warn by default). Returns:
//   write(text)  queues text for the engine's input ("\n" ends each line)
//   close()      ends the input once everything written is in the ring
//   terminate()  stops the engine at once (onExit is not called)
//   ready        a promise, resolved when the engine can read its input (text
//                written before that is queued), rejected if it never can
export function startEngine({ workerUrl, onLine = () => {}, onExit = () => {}, onError = (text) => console.warn(text) }) {
  const encoder = new TextEncoder();
  const queued = []; // Uint8Arrays not yet (wholly) in the ring
  let ring = null; // {words: Int32Array, bytes: Uint8Array, capacity}
  let closing = false;
  let ended = false;
  let retry = null;
  let settleReady;
  const ready = new Promise((resolve, reject) => {
    settleReady = (error) => (error ? reject(error) : resolve());
  });
  // A page that never waits for ready must not see an unhandled rejection.
  ready.catch(() => {});

  const worker = new Worker(workerUrl);

  // Copies as much of the queue into the ring as it has room for; what is
  // left is tried again shortly.
  const pump = () => {
    retry = null;
    if (ring === null || ended) return;
    const { words, bytes, capacity } = ring;
    while (queued.length > 0) {
      const written = Atomics.load(words, WRITTEN);
      const unread = (written - Atomics.load(words, READ)) >>> 0;
      const room = capacity - unread;
      if (room <= 0) {
        retry = setTimeout(pump, RETRY_MS);
        return;
      }
      const chunk = queued[0];
      const n = Math.min(room, chunk.length);
      const at = written & (capacity - 1);
      const first = Math.min(n, capacity - at);
      bytes.set(chunk.subarray(0, first), at);
      bytes.set(chunk.subarray(first, n), 0);
      // The engine reads the bytes only after it sees the new count, and
      // this store comes after them (Atomics are sequentially consistent).
      Atomics.store(words, WRITTEN, (written + n) | 0);
      Atomics.notify(words, WRITTEN);
      if (n === chunk.length) queued.shift();
      else queued[0] = chunk.subarray(n);
    }
    if (closing) {
      Atomics.store(words, CLOSED, 1);
      Atomics.notify(words, WRITTEN);
    }
  };

  // The worker is let go once the engine has ended (its memory with it);
  // onExit is not called when the page itself stopped the engine.
  const finish = (status, tell) => {
    if (ended) return;
    ended = true;
    if (retry !== null) clearTimeout(retry);
    queued.length = 0;
    worker.terminate();
    settleReady(new Error("the engine ended before it could read its input"));
    if (tell) onExit(status);
  };

  worker.onmessage = (event) => {
    const message = event.data;
    if (ended || message === null || typeof message !== "object") return;
    if (message.type === "line") {
      onLine(String(message.text));
    } else if (message.type === "error") {
      onError(String(message.text));
    } else if (message.type === "channel" && ring === null) {
      const words = new Int32Array(message.memory, message.address, 4);
      const capacity = Atomics.load(words, CAPACITY);
      ring = { words, capacity, bytes: new Uint8Array(message.memory, message.address + BYTES_OFFSET, capacity) };
      settleReady();
      pump();
    } else if (message.type === "exit") {
      finish(message.status, true);
    }
  };
  worker.onerror = (event) => {
    onError("The engine's worker failed: " + (event.message || "it could not be loaded"));
    finish(null, true);
  };

  return {
    ready,
    write(text) {
      if (ended || closing) return;
      queued.push(encoder.encode(text));
      if (retry === null) pump();
    },
    close() {
      if (ended || closing) return;
      closing = true;
      if (retry === null) pump();
    },
    terminate() {
      finish(null, false);
    },
  };
}
