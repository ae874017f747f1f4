// How the page names points and scores, under Node's own test runner.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as N from "../../../tools/board/page/js/notation.js";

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
    [-40, 0, "-40 for Black"],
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
