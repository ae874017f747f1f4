// How the page names points and scores, under Node's own test runner.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as N from "../../../board/page/js/notation.js";

test("points read from the lower left by default and from the top on request", () => {
  N.setRowsFromBottom(true);
  // x, y from the top left as the engine counts them.
  const cases = [[0, 14, 15, "a1"], [7, 7, 15, "h8"], [0, 0, 15, "a15"], [18, 0, 19, "s19"], [4, 4, 5, "e1"]];
  for (const [x, y, size, name] of cases) assert.equal(N.pointName(x, y, size), name, `${x},${y} on ${size}`);
  N.setRowsFromBottom(false);
  assert.equal(N.pointName(0, 14, 15), "a15");
  assert.equal(N.pointName(7, 2, 15), "h3");
  N.setRowsFromBottom(true);
});

test("scores and hints read as words a player uses", () => {
  const cases = [
    [12, 9, "+12 for Black, depth 9"],
    // One way for a score wherever it shows: the side ahead, by how much.
    [-40, 0, "+40 for White"],
    [0, 3, "Even, depth 3"],
    [9997, 5, "Black wins in 2, depth 5"],
    [6500, 0, "Black wins"],
    [-9999, 3, "White wins in 1, depth 3"],
    // The engine's count of the winner's stones, where it gives one, over the score.
    [6500, 0, "Black wins in 2", 2],
    [-9998, 4, "White wins in 3, depth 4", -3],
  ];
  for (const [score, depth, text, five] of cases) assert.equal(N.findingText(score, depth, five), text);
  assert.equal(N.scoreText(-10000, true), "White has five");
  assert.equal(N.lastScore(["1;5;(7,7);10", "2;-3;(7,8);20", "Nodes=10, Evaluation=4"]), 4);
});

test("a draw, a search without a score and a lost position read as what they are", () => {
  N.setRowsFromBottom(true);
  assert.equal(N.scoreText(0, false, 0, true), "Draw");
  assert.equal(N.findingText(0, 12, 0, true), "Draw, depth 12");
  assert.equal(N.scoreText(null), "no score");
  assert.equal(N.findingText(null, 0), "no score");
  // Hints as the server answers them: Black's view, the side to move in toMove.
  const lost = [{ rank: 1, depth: 4, score: -9994, five: -3, moves: [[0, 14], [14, 10]] }];
  const cases = [
    // Every move lost and "Er...": no stone of the search, the defences as its lines.
    [{ toMove: 1, best: null, score: -9994, five: -3, depth: 4, lines: lost }, "Black is lost: White wins in 3, depth 4. The engine's best defences are marked."],
    // Every rank lost, the engine's answer its best defence: still a loss, not a hint.
    [{ toMove: 2, best: [7, 7], score: 9990, depth: 8, lines: [] }, "White is lost: Black wins in 5, depth 8."],
    [{ toMove: 1, best: [7, 7], score: 0, draw: true, depth: 6 }, "Hint for Black: h8 (Draw, depth 6)"],
    [{ toMove: 2, best: null, score: null, depth: 1 }, "The engine's search named no move for White."],
    [{ toMove: 1, best: [7, 7], score: null, depth: 0 }, "Hint for Black: h8 (no score)"],
    [{ toMove: 1, best: [7, 7], score: 12, depth: 9 }, "Hint for Black: h8 (+12 for Black, depth 9)"],
    // White's hint reads as White's best moves in the list do, not "-4 for Black".
    [{ toMove: 2, best: [7, 7], score: -4, depth: 9 }, "Hint for White: h8 (+4 for White, depth 9)"],
    [{ toMove: 1, best: [7, 7], score: 9997, depth: 5 }, "Hint for Black: h8 (Black wins in 2, depth 5)"],
  ];
  for (const [found, text] of cases) assert.equal(N.hintText(found, 15), text);
});

test("the live score is the last iteration's that named a move or found every move lost", () => {
  const cases = [
    [["1;5;(7,7);10", "2;-3;(7,8);20", "Nodes=10, Evaluation=4"], 4],
    // Stopped before an iteration named a move: "Er...", and no score.
    [["1;0;(-1,0);0", "Nodes=0, Time=0ms, speed=0, depth=1-0, Evaluation=0", "Er..."], null],
    [["1;5;(7,7);3", "2;0;(-1,0);9", "Nodes=20, Evaluation=0", "Er..."], null],
    // Every move lost: the loss stands.
    [["4;-10000;(-1,0);12", "Nodes=400, Evaluation=-10000", "Er..."], -10000],
    [["Here it is!"], 6500],
    [["Expected time=900ms"], null],
  ];
  for (const [lines, score] of cases) assert.equal(N.lastScore(lines), score, lines.join(" | "));
});
