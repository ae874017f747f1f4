// The expected line and candidates as the page shows them, under Node's own test runner.
import { test } from "node:test";
import assert from "node:assert/strict";
import { lineMarks, candidateRows, movesUpTo, shortScore, keepLongest, followLine } from "../../../board/page/js/lines.js";
import { setRowsFromBottom } from "../../../board/page/js/notation.js";

// White to move; scores are Black's view, so White's best reads -12 for Black.
const lines = [
  { rank: 1, depth: 9, score: -12, moves: [[7, 6], [8, 8], [6, 5]] },
  { rank: 2, depth: 9, score: -4, moves: [[6, 6], [7, 5]] },
  { rank: 3, depth: 8, score: 9997, moves: [[9, 9]] },
  { rank: 4, depth: 0, score: 9998, five: 2, moves: [[5, 5], [4, 4], [3, 3]] },
];

test("the best line is numbered stones in turn and each candidate a label on its point", () => {
  setRowsFromBottom(true);
  const marks = lineMarks(lines, 2, 15, true);
  assert.deepEqual(marks.filter((m) => m.kind === "line").map((m) => [m.x, m.y, m.n, m.colour]),
    [[7, 6, 1, 2], [8, 8, 2, 1], [6, 5, 3, 2]]);
  assert.deepEqual(marks.filter((m) => m.kind === "candidate").map((m) => [m.rank, m.label]),
    [[1, "+12"], [2, "+4"], [3, "L2"], [4, "L2"]]);
  assert.equal(lineMarks(lines, 2, 15, false).filter((m) => m.kind === "line").length, 0);
  assert.equal(shortScore(9999, 1), "W1");
  assert.equal(shortScore(9998, 1, 2), "W2", "the engine's count of stones, not the score's plies");
  // The list reads the scores as the labels do, from the side to move; a win names its side.
  assert.deepEqual(candidateRows(lines, 15, 2).map((r) => r.score),
    ["+12 for White", "+4 for White", "Black wins in 2", "Black wins in 2"]);
  assert.deepEqual(candidateRows(lines, 15, 2)[0], { rank: 1, move: "h9", score: "+12 for White", depth: 9, line: "h9 i7 g10" });
});

test("a click on a line stone plays the line up to it, on a candidate its move", () => {
  assert.deepEqual(movesUpTo(lines, 8, 8, true), [[7, 6], [8, 8]]);
  assert.deepEqual(movesUpTo(lines, 6, 6, true), [[6, 6]]);
  assert.equal(movesUpTo(lines, 8, 8, false), null);
  assert.equal(movesUpTo(lines, 0, 0, true), null);
  // A point that is both a candidate and a later stone of the line plays the candidate.
  assert.deepEqual(movesUpTo([lines[0], { rank: 2, depth: 9, score: 0, moves: [[8, 8]] }], 8, 8, true), [[8, 8]]);
});

test("drawn candidates read as a draw and lost ones as the winner's count", () => {
  // Black to move in a drawn position, and one where every move loses.
  const drawn = [{ rank: 1, depth: 6, score: 0, draw: true, moves: [[7, 7]] }, { rank: 2, depth: 6, score: 0, draw: true, moves: [[8, 8]] }];
  assert.deepEqual(lineMarks(drawn, 1, 15, false).map((m) => m.label), ["D", "D"]);
  assert.deepEqual(candidateRows(drawn, 15, 1).map((r) => r.score), ["Draw", "Draw"]);
  const lost = [{ rank: 1, depth: 4, score: -9994, five: -3, moves: [[0, 14]] }, { rank: 2, depth: 4, score: -9995, five: -4, moves: [[2, 14]] }];
  assert.deepEqual(lineMarks(lost, 1, 15, false).map((m) => m.label), ["L3", "L4"]);
  assert.deepEqual(candidateRows(lost, 15, 1).map((r) => r.score), ["White wins in 3", "White wins in 4"]);
});

test("a decided line is kept at its longest known, and its rest is the line of the next position", () => {
  // Black to move wins: a search with time found the whole line to the five,
  // a deep search that stopped at its first iteration only the first move.
  const whole = { rank: 1, depth: 3, score: 9993, five: 4, moves: [[7, 7], [8, 8], [7, 6], [7, 5], [7, 8], [7, 9], [6, 7]] };
  const cut = { rank: 1, depth: 1, score: 9990, moves: [[7, 7]] };
  const other = { rank: 2, depth: 1, score: 9990, moves: [[6, 6]] };
  const quiet = { rank: 1, depth: 9, score: 30, moves: [[7, 7], [8, 8]] };
  const cases = [
    // fresh, known, expected
    [[cut, other], [whole], [whole, other]],
    [[whole], [cut], [whole]],
    [[cut], [], [cut]],
    [[], [whole], [whole]],
    [[quiet], [whole], [quiet]], // a line that decides nothing is the search's own
    [[cut], [Object.assign({}, whole, { score: -9993, five: -4 })], [cut]], // another winner
    [[Object.assign({}, cut, { moves: [[6, 6]] })], [whole], [Object.assign({}, cut, { moves: [[6, 6]] })]], // another move
  ];
  for (const [fresh, known, expected] of cases)
    assert.deepEqual(keepLongest(fresh, known).map((l) => [l.rank, l.moves.length, l.five]),
      expected.map((l, k) => [k + 1, l.moves.length, l.five]));
  // Along the line the win counts down by the winner's stones only.
  let lines = [whole];
  const counts = [];
  for (let k = 0; k < whole.moves.length - 1; ++k) {
    lines = followLine(lines, whole.moves[k], k % 2 === 0 ? 1 : 2);
    counts.push([lines[0].moves.length, lines[0].five, lines[0].score]);
  }
  assert.deepEqual(counts, [[6, 3, 9994], [5, 3, 9995], [4, 2, 9996], [3, 2, 9997], [2, 1, 9998], [1, 1, 9999]]);
  assert.deepEqual(followLine([whole], [8, 8], 1), [], "another move leaves the line");
  assert.deepEqual(followLine([quiet], [7, 7], 1), [], "a line that decides nothing is no known line");
});
