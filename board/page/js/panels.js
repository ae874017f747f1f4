// The cards beside the board that only show what they are given: the
// engine's thinking, the analysis's move list, the saved records, the
// branches at the move shown.
import { pointName, scoreText } from "./notation.js";

export const $ = (id) => document.getElementById(id);

export function escapeHtml(text) {
  return String(text).replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);
}

export function showError(text) {
  const box = $("error");
  box.textContent = text || "";
  box.style.display = text ? "block" : "none";
}

// The engine's MESSAGE lines in the board's words: the budget, one row per
// finished depth ("depth;score;(x,y);ms", the score from the side of
// `colour`, who searched; 0 when the searches were of other positions, as in
// a swap2 opening) and a summary of the move. What has no words here (the
// engine's own framing, its lines, a depth that named no move) is left out.
export function thinkingView(lines, size, colour) {
  const rows = [], notes = [];
  for (const line of lines || []) {
    const m = /^(\d+);(-?\d+);\((-?\d+),(-?\d+)\);(\d+)$/.exec(line);
    const nodes = /^Nodes=(\d+), Time=(\d+)ms/.exec(line);
    if (m) {
      const score = +m[2], named = +m[3] >= 0 && +m[4] >= 0;
      // A depth cut short before it named a move says nothing; one that found
      // every move lost says so, with no move.
      if (!named && score > -6500) continue;
      rows.push({ depth: +m[1], score: colour === 1 || colour === 2 ? scoreText(colour === 1 ? score : -score) : "",
        move: named ? pointName(+m[3], +m[4], size) : "none", time: (m[5] / 1000).toFixed(2) + " s" });
    } else if (/^Here it is/.test(line)) notes.push("Found a forced win by threats.");
    else if (/^Er/.test(line)) notes.push("The search named no move: the engine's answer is its quick choice, not a searched one.");
    else if (/^Expected time=(\d+)ms/.test(line)) notes.push(`Time for this move: ${(+/=(\d+)/.exec(line)[1] / 1000).toFixed(1)} s.`);
    else if (nodes)
      notes.push(`Searched ${Number(nodes[1]).toLocaleString("en")} positions in ${(nodes[2] / 1000).toFixed(2)} s.`);
    // The engine's own sentences (a thread count it could not have) read as they are.
    else if (/^[A-Z][a-z]+ [^=;]*[.!]$/.test(line)) notes.push(line);
  }
  return { rows, notes };
}

export function renderThinking(lines, size, colour) {
  const body = $("thinkingBody");
  if (!lines || !lines.length) {
    body.className = "muted";
    body.textContent = "The engine's search shows here after each of its moves.";
    return;
  }
  const { rows, notes } = thinkingView(lines, size, colour);
  const cell = (text) => `<td>${escapeHtml(text)}</td>`;
  body.className = "";
  body.innerHTML = (rows.length ? "<table><tr><th>depth</th><th>score</th><th>best move</th><th>time</th></tr>" +
    rows.map((r) => `<tr>${cell(r.depth)}${cell(r.score)}${cell(r.move)}${cell(r.time)}</tr>`).join("") + "</table>" : "") +
    `<div id="thinkingNote">${notes.map(escapeHtml).join("<br>")}</div>`;
}

// The analysed moves, one row each: number, colour, point, score, and for a
// mistake the engine's choice. rows: [{move, colour, point, analysed, score, judged, five, draw, mistake}].
export function renderMoveList(rows, size, current, onClick) {
  const list = $("moveList");
  list.innerHTML = "";
  for (const r of rows) {
    const row = document.createElement("div");
    row.dataset.move = r.move;
    row.className = (r.mistake ? "mistake" : "") + (current === r.move ? " current" : "");
    row.textContent = `${r.number}. ${r.colour === 1 ? "B" : "W"} ${pointName(r.point[0], r.point[1], size)}` +
      (r.analysed ? "  " + scoreText(r.score, r.judged, r.five, r.draw) : "") +
      (r.mistake ? `  ? best ${pointName(r.mistake.best[0], r.mistake.best[1], size)}` : "");
    row.addEventListener("click", () => onClick(r.move));
    list.appendChild(row);
  }
}

// The saved games, each to open with a click, to download or to delete.
export function renderRecordList(names, onOpen, onDownload, onDelete) {
  const ul = $("recordList");
  ul.innerHTML = "";
  for (const name of names) {
    const li = document.createElement("li");
    li.dataset.name = name;
    const label = document.createElement("span");
    label.textContent = name;
    li.appendChild(label);
    for (const [cls, text, title, act] of [["recordDownload", "Download", "Download this game as an SGF file", onDownload],
      ["recordDelete", "Delete", "Delete this saved game", onDelete]]) {
      const button = document.createElement("button");
      button.className = cls;
      button.textContent = text;
      button.title = title;
      button.addEventListener("click", (event) => {
        event.stopPropagation();
        act(name);
      });
      li.appendChild(button);
    }
    li.addEventListener("click", () => onOpen(name));
    ul.appendChild(li);
  }
  if (!names.length) ul.innerHTML = '<li class="muted" style="cursor:default">none yet</li>';
}

// The moves tried at the position before the one shown, the shown one marked.
export function renderBranches(branches, size, onChoose) {
  const box = $("branches");
  box.innerHTML = "";
  if (branches.length < 2) return;
  box.appendChild(document.createTextNode("Branches here: "));
  branches.forEach((b, k) => {
    const button = document.createElement("button");
    button.textContent = (k === 0 ? "main " : "") + pointName(b.move[0], b.move[1], size);
    button.className = b.shown ? "shown" : "";
    button.dataset.branch = k;
    button.addEventListener("click", () => onChoose(b.node));
    box.appendChild(button);
  });
}

export function flash(text) {
  const note = document.createElement("div");
  note.className = "muted";
  note.id = "savedNote";
  note.textContent = text;
  const old = $("savedNote");
  if (old) old.remove();
  $("records").insertBefore(note, $("recordList"));
}

// The engine's best moves beside the board: rank, move, score, depth, line.
export function renderCandidates(rows, onChoose) {
  const box = $("candidates");
  box.innerHTML = "";
  if (!rows.length) return;
  const table = document.createElement("table");
  table.innerHTML = "<tr><th>#</th><th>move</th><th>score</th><th>depth</th><th>line</th></tr>";
  for (const r of rows) {
    const tr = document.createElement("tr");
    tr.dataset.rank = r.rank;
    for (const [text, cls] of [[r.rank], [r.move], [r.score], [r.depth], [r.line, "line"]]) {
      const td = document.createElement("td");
      td.textContent = text;
      if (cls) td.className = cls;
      tr.appendChild(td);
    }
    tr.addEventListener("click", () => onChoose(r.rank));
    table.appendChild(tr);
  }
  box.appendChild(table);
}
