// Everything the page asks of the board, in one place. Served by
// quorvanta-board, the page asks the server; opened from its static folder
// (whose page says so in a meta tag), it asks its own copy of the board's
// code, in the page (local-board.js). Each function resolves to the board's
// answer or throws an Error with its message.

export const inPage =
  typeof document === "object" &&
  document.querySelector('meta[name="quorvanta-engine"]')?.getAttribute("content") === "in-page";

async function api(method, path, params, body, asText = false) {
  if (inPage) {
    const local = await import("./local-board.js");
    const reply = await local.request(method, path, params, body);
    if (asText && reply.status === 200) return reply.body;
    let data = null;
    try {
      data = JSON.parse(reply.body);
    } catch (e) {
      data = reply.body;
    }
    if (reply.status !== 200) throw new Error(data && data.error ? data.error : "HTTP " + reply.status);
    return data;
  }
  const options = { method };
  if (params) {
    options.body = new URLSearchParams(params);
  } else if (body !== undefined) {
    options.body = typeof body === "string" || body instanceof Uint8Array ? body : JSON.stringify(body);
    options.headers = { "Content-Type": "text/plain" };
  } else if (method === "POST") {
    options.body = "";
  }
  let response;
  try {
    response = await fetch(path, options);
  } catch (e) {
    throw new Error("The board server does not answer. Is quorvanta-board still running?");
  }
  if (asText && response.ok) return response.text();
  let data = null;
  try {
    data = await response.json();
  } catch (e) {
    data = null;
  }
  if (!response.ok) throw new Error(data && data.error ? data.error : "HTTP " + response.status);
  return data;
}

export const state = () => api("GET", "/api/state");
export const thinking = () => api("GET", "/api/thinking");
export const newGame = (settings) => api("POST", "/api/new", settings);
export const move = (x, y) => api("POST", "/api/move", { x, y });
// The player's swap2 choice: {swap: true} or {stones: [[x, y], ...]}.
export const swap2 = (choice) => api("POST", "/api/swap2", null, choice);
export const takeBack = () => api("POST", "/api/takeback");
export const setUp = (position) => api("POST", "/api/setup", null, position);
export const hint = (position) => api("POST", "/api/hint", null, position);
// Black's forbidden points under Renju, {forbidden: [[x, y, kind], ...]}, of a
// game's position {size, rule, moves, setup, play} (after the moves of play,
// each refused with the reason as the game refuses it) or of a set-up one
// {size, rule, black, white}.
export const forbidden = (position) => api("POST", "/api/forbidden", null, position);
// Ends a hint's search at once: the hint answers with what it has found.
export const stopSearch = () => api("POST", "/api/hint/stop");
export const startAnalysis = (game) => api("POST", "/api/analysis", null, game);
export const analysis = () => api("GET", "/api/analysis");
export const stopAnalysis = () => api("POST", "/api/analysis/stop");
export const saveAnalysis = (game) => api("POST", "/api/analysis/save", null, game);
export const saveGame = () => api("POST", "/api/save");
export const records = () => api("GET", "/api/records");
export const record = (name) => api("GET", "/api/records/" + encodeURIComponent(name));
// An SGF file's bytes (a Uint8Array), which the board decodes as the file's
// CA[] says: its first game, or game `game` (from 1) of a file of several.
export const readSgf = (bytes, game) => api("POST", game ? "/api/sgf/" + game : "/api/sgf", null, bytes);
export const saveRecord = (record) => api("POST", "/api/records", null, record);
// The game's SGF record as text.
export const gameSgf = () => api("GET", "/api/game.sgf", null, undefined, true);
// The record shown (as for saveRecord) as SGF text, not saved.
export const recordSgf = (record) => api("POST", "/api/record.sgf", null, record, true);
// A saved game's file, or all of them as one SGF collection, as text.
export const exportRecord = (name) => api("GET", "/api/export/" + encodeURIComponent(name), null, undefined, true);
export const exportAll = () => api("GET", "/api/export", null, undefined, true);
export const deleteRecord = (name) => api("POST", "/api/delete/" + encodeURIComponent(name));
// An SGF file's bytes, each of its games saved: {saved: [names], refused: [{game, error}]}.
export const importRecords = (bytes) => api("POST", "/api/import", null, bytes);
