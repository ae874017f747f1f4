// Drawing in SVG: the board with its stones and marks, and the score graph.
import { columnName, rowName, pointName, squeeze } from "./notation.js";
import { shownAt, recordAt } from "./view.js";

const SVG = "http://www.w3.org/2000/svg";
const FORBIDDEN = ["", "double three", "double four", "overline"];
// The board's drawing units: a cell of 600 / (size + 1), a margin of 20.
const SPAN = 600;
const MARGIN = 20;

export function el(name, attrs, parent, text) {
  const e = document.createElementNS(SVG, name);
  for (const k in attrs) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  if (parent) parent.appendChild(e);
  return e;
}

// The point of a board of `size` lines under a pointer at (clientX, clientY),
// or null off the grid: the nearest crossing within half a cell. The point
// is the record's, whichever way the board is turned.
export function pointAt(svg, size, clientX, clientY) {
  const matrix = svg.getScreenCTM();
  if (!matrix) return null;
  const p = new DOMPoint(clientX, clientY).matrixTransform(matrix.inverse());
  const cell = SPAN / (size + 1);
  const x = Math.round((p.x - cell) / cell), y = Math.round((p.y - cell) / cell);
  if (x < 0 || y < 0 || x >= size || y >= size) return null;
  if (Math.abs(p.x - cell * (x + 1)) > cell * 0.5 || Math.abs(p.y - cell * (y + 1)) > cell * 0.5) return null;
  const [rx, ry] = recordAt(x, y, size);
  return { x: rx, y: ry };
}

function star(cx, cy, r, attrs, parent) {
  const points = [];
  for (let k = 0; k < 10; ++k) {
    const a = -Math.PI / 2 + (k * Math.PI) / 5, d = k % 2 ? r * 0.45 : r;
    points.push((cx + d * Math.cos(a)).toFixed(2) + "," + (cy + d * Math.sin(a)).toFixed(2));
  }
  return el("polygon", Object.assign({ points: points.join(" ") }, attrs), parent);
}

// Draws a position: view.size, view.moves (stones in order; view.colours
// gives their colours, otherwise black first in turn), the five, forbidden
// points, marks, and clickable points when view.clickable.
// The view each board was last drawn from, for its picture (picture.js).
const drawnFrom = new WeakMap();
export function viewOf(svg) {
  return drawnFrom.get(svg) || null;
}

export function drawBoard(svg, view) {
  drawnFrom.set(svg, view);
  const n = view.size, cell = SPAN / (n + 1), pad = cell, total = cell * (n + 1) + 2 * MARGIN;
  svg.setAttribute("viewBox", `${-MARGIN} ${-MARGIN} ${total} ${total}`);
  svg.innerHTML = "";
  const defs = el("defs", {}, svg);
  const gb = el("radialGradient", { id: "gb", cx: "35%", cy: "30%", r: "70%" }, defs);
  el("stop", { offset: "0%", "stop-color": "#6b6b6b" }, gb);
  el("stop", { offset: "100%", "stop-color": "#0b0b0b" }, gb);
  const gw = el("radialGradient", { id: "gw", cx: "35%", cy: "30%", r: "75%" }, defs);
  el("stop", { offset: "0%", "stop-color": "#ffffff" }, gw);
  el("stop", { offset: "100%", "stop-color": "#cfc9bd" }, gw);
  el("rect", { x: -MARGIN, y: -MARGIN, width: total, height: total, fill: "#e3b76f" }, svg);
  const at = (k) => pad + k * cell;
  const far = at(n - 1);
  // Where a point of the record is drawn in the view chosen; the labels stay
  // put, so the points read as they are shown.
  const pos = (x, y) => shownAt(x, y, n).map(at);
  for (let k = 0; k < n; ++k) {
    const edge = k === 0 || k === n - 1 ? 2 : 1;
    el("line", { x1: at(0), y1: at(k), x2: far, y2: at(k), stroke: "#5b3f1d", "stroke-width": edge }, svg);
    el("line", { x1: at(k), y1: at(0), x2: at(k), y2: far, stroke: "#5b3f1d", "stroke-width": edge }, svg);
    const label = { fill: "#5b3f1d", "font-size": Math.round(cell * 0.42), "text-anchor": "middle", "dominant-baseline": "central" };
    el("text", Object.assign({ class: "colLabel", x: at(k), y: at(0) - cell * 0.75 }, label), svg, columnName(k));
    el("text", Object.assign({ class: "colLabel", x: at(k), y: far + cell * 0.75 }, label), svg, columnName(k));
    el("text", Object.assign({ class: "rowLabel", "data-y": k, x: at(0) - cell * 0.8, y: at(k) }, label), svg, rowName(k, n));
    el("text", Object.assign({ class: "rowLabel", "data-y": k, x: far + cell * 0.8, y: at(k) }, label), svg, rowName(k, n));
  }
  // Star points: four near the corners and the centre of an odd board.
  const stars = n >= 13 ? [[3, 3], [3, n - 4], [n - 4, 3], [n - 4, n - 4]] : [];
  if (n % 2 === 1) stars.push([(n - 1) / 2, (n - 1) / 2]);
  for (const s of stars) el("circle", { cx: at(s[0]), cy: at(s[1]), r: cell * 0.1, fill: "#5b3f1d" }, svg);

  const inFive = new Set((view.five || []).map((p) => p[0] + "," + p[1]));
  const stones = el("g", { id: "stones" }, svg);
  const first = view.numberFrom || 0;
  view.moves.forEach((p, k) => {
    const colour = view.colours ? view.colours[k] : k % 2 === 0 ? 1 : 2;
    const win = inFive.has(p[0] + "," + p[1]);
    const [cx, cy] = pos(p[0], p[1]);
    const g = el("g", { class: "stone" + (win ? " win" : ""), "data-x": p[0], "data-y": p[1], "data-colour": colour }, stones);
    el("circle", { cx: cx + 1.5, cy: cy + 2, r: cell * 0.46, fill: "rgba(0,0,0,.25)" }, g);
    el("circle", { cx, cy, r: cell * 0.46, fill: colour === 1 ? "url(#gb)" : "url(#gw)",
      stroke: colour === 1 ? "#000" : "#9a9284", "stroke-width": 1 }, g);
    if (win) el("circle", { cx, cy, r: cell * 0.5, fill: "none", stroke: "#e8332a", "stroke-width": cell * 0.1 }, g);
    const last = k === view.moves.length - 1 && !view.colours;
    if (view.numbers && k >= first) {
      const number = k - first + 1;
      el("text", { x: cx, y: cy + 0.5, fill: last ? "#e8332a" : colour === 1 ? "#fff" : "#222",
        "font-size": cell * (number >= 100 ? 0.36 : 0.44), "font-weight": 600, "text-anchor": "middle",
        "dominant-baseline": "central" }, g, number);
    } else if (last && k >= first) {
      el("circle", { class: "last", cx, cy, r: cell * 0.13, fill: "#e8332a" }, g);
    }
  });
  if (view.five && view.five.length) {
    const a = pos(...view.five[0]), b = pos(...view.five[view.five.length - 1]);
    el("line", { x1: a[0], y1: a[1], x2: b[0], y2: b[1], stroke: "#e8332a",
      "stroke-width": cell * 0.12, "stroke-linecap": "round", opacity: 0.75 }, svg);
  }
  for (const f of view.forbidden || []) {
    const g = el("g", { class: "forbidden", "data-x": f[0], "data-y": f[1] }, svg);
    el("title", {}, g, "Forbidden to Black: " + FORBIDDEN[f[2]]);
    const d = cell * 0.2, [cx, cy] = pos(f[0], f[1]);
    el("line", { class: "forbid", x1: cx - d, y1: cy - d, x2: cx + d, y2: cy + d }, g);
    el("line", { class: "forbid", x1: cx - d, y1: cy + d, x2: cx + d, y2: cy - d }, g);
  }
  for (const m of view.marks || []) {
    const g = el("g", { class: m.cls, "data-x": m.x, "data-y": m.y }, svg);
    el("title", {}, g, m.title);
    const [cx, cy] = pos(m.x, m.y);
    el("circle", { cx, cy, r: cell * 0.42, fill: m.fill, stroke: m.stroke, "stroke-width": cell * 0.08,
      "stroke-dasharray": m.dash ? cell * 0.14 : "none" }, g);
    if (m.star) star(cx, cy, cell * 0.24, { fill: m.stroke }, g);
    else el("text", { x: cx, y: cy + 0.5, fill: m.stroke, "font-size": cell * 0.4, "font-weight": 700,
      "text-anchor": "middle", "dominant-baseline": "central" }, g, m.label);
  }
  // A record's own marks: labels, triangles, squares, circles and crosses,
  // light on a black stone and dark elsewhere.
  const colourAt = new Map();
  view.moves.forEach((p, k) => colourAt.set(p[0] + "," + p[1], view.colours ? view.colours[k] : k % 2 === 0 ? 1 : 2));
  const sgfMarks = el("g", { id: "sgfMarks" }, svg);
  for (const m of view.sgfMarks || []) {
    const cx = at(m.x), cy = at(m.y), stone = colourAt.get(m.x + "," + m.y);
    const ink = stone === 1 ? "#fff" : "#1a1a1a", r = cell * 0.27;
    const g = el("g", { class: "sgfMark", "data-kind": m.kind, "data-x": m.x, "data-y": m.y }, sgfMarks);
    const line = { fill: "none", stroke: ink, "stroke-width": cell * 0.07 };
    if (m.kind === "LB") {
      // A label on an empty point hides the grid under it, as on paper.
      if (!stone) el("circle", { cx, cy, r: cell * 0.36, fill: "#e3b76f" }, g);
      el("text", { x: cx, y: cy + 0.5, fill: ink, "font-size": cell * (String(m.text).length > 2 ? 0.32 : 0.46), "font-weight": 700,
        "text-anchor": "middle", "dominant-baseline": "central" }, g, m.text);
    } else if (m.kind === "TR") {
      el("polygon", Object.assign({ points: [[cx, cy - r], [cx + r * 0.87, cy + r * 0.5], [cx - r * 0.87, cy + r * 0.5]].join(" ") }, line), g);
    } else if (m.kind === "SQ") {
      el("rect", Object.assign({ x: cx - r * 0.75, y: cy - r * 0.75, width: r * 1.5, height: r * 1.5 }, line), g);
    } else if (m.kind === "CR") {
      el("circle", Object.assign({ cx, cy, r: r * 0.85 }, line), g);
    } else if (m.kind === "MA") {
      const d = r * 0.7;
      el("path", Object.assign({ d: `M${cx - d} ${cy - d}L${cx + d} ${cy + d}M${cx - d} ${cy + d}L${cx + d} ${cy - d}` }, line), g);
    }
  }
  // The engine's expected line (translucent numbered stones) and its best
  // moves (their scores on their points), under the clickable points.
  const lines = el("g", { id: "lines" }, svg);
  for (const m of view.lines || []) {
    const [cx, cy] = pos(m.x, m.y);
    if (m.kind === "line") {
      const g = el("g", { class: "lineStone", "data-x": m.x, "data-y": m.y, "data-n": m.n, "data-colour": m.colour }, lines);
      el("title", {}, g, m.title);
      el("circle", { cx, cy, r: cell * 0.44, fill: m.colour === 1 ? "#111" : "#fff", "fill-opacity": 0.45,
        stroke: m.colour === 1 ? "#000" : "#777", "stroke-opacity": 0.6 }, g);
      el("text", { x: cx, y: cy + 0.5, fill: m.colour === 1 ? "#fff" : "#111", "font-size": cell * 0.42, "font-weight": 700,
        "text-anchor": "middle", "dominant-baseline": "central" }, g, m.n);
    } else {
      const g = el("g", { class: "candidate", "data-x": m.x, "data-y": m.y, "data-rank": m.rank }, lines);
      el("title", {}, g, m.title);
      // The label keeps to the lower half of its point's cell, clear of the
      // stones and labels of the row below.
      const w = cell * 0.95, h = cell * 0.34, top = cy + cell * 0.16;
      el("rect", { x: cx - w / 2, y: top, width: w, height: h, rx: h / 2,
        fill: m.rank === 1 ? "#1d6b35" : "#2f5d8a", opacity: 0.9 }, g);
      el("text", { x: cx, y: top + h / 2 + 0.5, fill: "#fff", "font-size": cell * 0.27, "font-weight": 700,
        "text-anchor": "middle", "dominant-baseline": "central" }, g, m.label);
    }
  }
  if (view.clickable) {
    const hits = el("g", { id: "points" }, svg);
    const taken = new Set(view.moves.map((p) => p[0] + "," + p[1]));
    for (let x = 0; x < n; ++x) for (let y = 0; y < n; ++y) {
      if (taken.has(x + "," + y)) continue;
      const [cx, cy] = pos(x, y);
      const h = el("circle", { class: "hit", cx, cy, r: cell * 0.46, "data-x": x, "data-y": y }, hits);
      el("title", {}, h, pointName(x, y, n));
    }
  }
}

// The graph of an analysis: one point per move at values[k] (-1..1 from
// Black's side, null for none), mistakes in red, the move shown marked.
export function drawGraph(svg, graph) {
  svg.innerHTML = "";
  const n = graph.values.length - 1, w = 360, h = 150, padX = 8, padY = 10;
  const x = (k) => padX + (n > 1 ? ((k - 1) * (w - 2 * padX)) / (n - 1) : (w - 2 * padX) / 2);
  const y = (v) => h / 2 - v * (h / 2 - padY);
  el("rect", { x: 0, y: 0, width: w, height: h / 2, fill: "#f4f1ea" }, svg);
  el("rect", { x: 0, y: h / 2, width: w, height: h / 2, fill: "#e3ded3" }, svg);
  el("line", { x1: 0, y1: h / 2, x2: w, y2: h / 2, stroke: "#9a9284", "stroke-dasharray": "3 3" }, svg);
  el("text", { x: 4, y: 12, "font-size": 10, fill: "#7a6a58" }, svg, "Black");
  el("text", { x: 4, y: h - 4, "font-size": 10, fill: "#7a6a58" }, svg, "White");
  if (graph.step !== null) {
    const at = x(Math.max(1, graph.step));
    el("line", { id: "graphStep", x1: at, y1: 0, x2: at, y2: h, stroke: "#b5462c", "stroke-width": 1 }, svg);
  }
  const pts = [];
  for (let k = 1; k <= n; ++k) if (graph.values[k] !== null) pts.push([x(k), y(graph.values[k])]);
  if (pts.length > 1) el("polyline", { points: pts.map((p) => p.join(",")).join(" "), fill: "none", stroke: "#2b2118", "stroke-width": 1.5 }, svg);
  for (let k = 1; k <= n; ++k) {
    if (graph.values[k] === null) continue;
    const m = graph.mistakes.has(k);
    const c = el("circle", { class: "gpoint" + (m ? " mistake" : ""), "data-move": k, cx: x(k), cy: y(graph.values[k]), r: m ? 5 : 3.2,
      fill: m ? "#d2301b" : k % 2 ? "#111" : "#fff", stroke: m ? "#7a1405" : "#555" }, svg);
    el("title", {}, c, graph.titles[k]);
    c.addEventListener("click", () => graph.onClick(k));
  }
}
