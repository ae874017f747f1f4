// The analysis graph's values, under Node's own test runner.
import { test } from "node:test";
import assert from "node:assert/strict";
import { graphValues, sideToMoveMargin } from "../../../board/page/js/graph.js";

// Quiet play: Black's view reads 20 higher with Black to move, around a game
// drifting slowly towards Black.
const quiet = Array.from({ length: 21 }, (_, k) => ({ searched: true, score: k + (k % 2 === 0 ? 10 : -10) }));

test("quiet play draws a flat line: the side-to-move margin is taken out", () => {
  assert.equal(sideToMoveMargin(quiet), 10);
  const values = graphValues(quiet);
  assert.equal(values[0], null);
  for (let k = 2; k < values.length; ++k) assert.ok(Math.abs(values[k] - values[k - 1]) < 0.05, `move ${k}`);
});

test("a mistake still swings the line by what it lost, and decided scores sit at the edges", () => {
  const game = quiet.map((f) => ({ ...f }));
  // White's move 13 loses 300 points; Black then wins by force from move 17.
  for (let k = 13; k < game.length; ++k) game[k].score += 300;
  for (let k = 17; k < game.length; ++k) game[k].score = 9995;
  assert.equal(sideToMoveMargin(game), 10, "one mistake does not move the margin");
  const values = graphValues(game);
  assert.ok(values[13] - values[12] > 0.5, `${values[12]} -> ${values[13]}`);
  assert.equal(values[18], 1);
  // The set-up's positions and those not searched yet are not drawn; too few pairs measure no margin.
  assert.deepEqual(graphValues(game, 15).slice(0, 16), Array(16).fill(null));
  assert.equal(sideToMoveMargin(quiet.slice(0, 4)), 0);
});

test("a search without a score is not drawn and measures no margin", () => {
  const game = quiet.map((f) => ({ ...f }));
  game[6].score = null;
  const values = graphValues(game);
  assert.equal(values[6], null);
  assert.ok(values.every((v) => v === null || Number.isFinite(v)), String(values));
  assert.equal(sideToMoveMargin(game), 10);
});
