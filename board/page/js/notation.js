// How points and scores read on the page. Rows count from the bottom (a1 at
// the lower left, as in Renju books) unless the player switches back to rows
// from the top; the server and the engine keep x, y from the top left. A
// point is named as the board shows it, turned or mirrored (view.js).
import { shownAt } from "./view.js";

let rowsFromBottom = true;

export function setRowsFromBottom(on) {
  rowsFromBottom = !!on;
}
export function rowsCountFromBottom() {
  return rowsFromBottom;
}

export function columnName(x) {
  return String.fromCharCode(97 + x);
}
// The row number printed beside line y of a board of `size` lines.
export function rowName(y, size) {
  return String(rowsFromBottom ? size - y : y + 1);
}
export function pointName(x, y, size) {
  const [a, b] = shownAt(x, y, size);
  return columnName(a) + rowName(b, size);
}
export function colourName(c) {
  return c === 1 ? "Black" : "White";
}

// Scores are the engine's: from 6500 on a forced win, 10000 less the plies to
// the five; the bar and the graph squeeze them into -1..1 from Black's side.
export function decided(score) {
  return Math.abs(score) >= 6500;
}
export function squeeze(score) {
  return decided(score) ? Math.sign(score) : score / (Math.abs(score) + 60);
}
export function plies(score) {
  const a = Math.abs(score);
  return a > 6500 && a < 10000 ? 10000 - a : 0;
}
// A score from Black's side as a player reads it, one way wherever it shows:
// the side ahead and by how much ("+12 for White", "Even"), "White wins in 3".
// `five`, where the engine counted it, is the winner's stones to its five
// (> 0 Black's, < 0 White's), which the score alone does not tell exactly.
// A drawn position (neither side can make five any more) reads "Draw"; a
// search that gave no score (null) reads "no score".
export function scoreText(score, judged, five, draw) {
  if (score === null || score === undefined) return "no score";
  if (draw) return "Draw";
  if (five) return `${five > 0 ? "Black" : "White"} wins in ${Math.abs(five)}`;
  if (!decided(score)) return score === 0 ? "Even" : `+${Math.abs(score)} for ${score > 0 ? "Black" : "White"}`;
  const side = score > 0 ? "Black" : "White";
  if (judged) return side + " has five";
  const n = plies(score);
  return n ? `${side} wins in ${Math.ceil(n / 2)}` : `${side} wins`;
}
// A search's result in words: "Black wins in 2", "+12 for Black, depth 9",
// "Draw, depth 12".
export function findingText(score, depth, five, draw) {
  const text = scoreText(score, false, five, draw);
  return depth > 0 ? `${text}, depth ${depth}` : text;
}

// Whether a finding for `toMove` (1 Black, 2 White) is a loss for the side
// to move: the engine found every move lost.
export function lostFor(finding, toMove) {
  const s = finding.score;
  if (s === null || s === undefined || finding.draw) return false;
  const five = finding.five || 0;
  return toMove === 1 ? five < 0 || s <= -6500 : five > 0 || s >= 6500;
}

// The line beside the board after a hint: the engine's stone and what its
// search found, or, for a lost position, that it is lost: the engine's best
// defences show as its lines, not its answer, which no search chose.
export function hintText(found, size) {
  const side = colourName(found.toMove);
  const verdict = findingText(found.score, found.depth, found.five, found.draw);
  if (lostFor(found, found.toMove))
    return `${side} is lost: ${verdict}.` + (found.lines && found.lines.length ? " The engine's best defences are marked." : "");
  if (!found.best) return `The engine's search named no move for ${side}.`;
  return `Hint for ${side}: ${pointName(found.best[0], found.best[1], size)} (${verdict})`;
}

// The score of the latest finished iteration in the engine's lines, its side's view;
// null while no iteration has named a move, and after "Er..." (the search
// named none) unless every move was found lost.
export function lastScore(lines) {
  let score = null;
  for (const line of lines || []) {
    const m = /^(\d+);(-?\d+);\((-?\d+),(-?\d+)\);/.exec(line);
    if (m && (+m[3] >= 0 || +m[2] <= -6500)) score = +m[2];
    else if (/^Here it is/.test(line)) score = 6500;
    else if (/^Er/.test(line) && (score === null || score > -6500)) score = null;
    else if (score !== null && /^Nodes=.*Evaluation=(-?\d+)/.test(line)) score = +/Evaluation=(-?\d+)/.exec(line)[1];
  }
  return score;
}
