// The player's swap2 choices as the page allows them, under Node's own test runner.
import { test } from "node:test";
import assert from "node:assert/strict";
import { canSwap, canPlace, pickStone, swap2Prompt } from "../../../board/page/js/swap2.js";

test("each step allows its own choices", () => {
  // [step, stones picked, swap allowed, placing allowed]
  const cases = [
    ["propose", 0, false, false], ["propose", 2, false, false], ["propose", 3, false, true],
    ["three", 0, true, false], ["three", 1, false, true], ["three", 2, false, true], ["three", 3, false, false],
    ["five", 0, true, false], ["five", 1, false, true], ["five", 2, false, false],
    ["", 0, false, false], ["", 1, false, false],
  ];
  for (const [step, count, swap, place] of cases) {
    const picked = Array.from({ length: count }, (_, k) => [k, 0]);
    assert.equal(canSwap(step, picked), swap, `${step} swap with ${count}`);
    assert.equal(canPlace(step, picked), place, `${step} place ${count}`);
  }
  assert.match(swap2Prompt("five"), /White's stone/);
  assert.equal(swap2Prompt(""), "");
});

test("picking toggles stones, never a taken point, never more than the step places", () => {
  const taken = [[7, 7]];
  let picked = pickStone("three", [], [1, 1], taken);
  picked = pickStone("three", picked, [7, 7], taken);
  assert.deepEqual(picked, [[1, 1]]);
  picked = pickStone("three", picked, [2, 2], taken);
  assert.deepEqual(pickStone("three", picked, [3, 3], taken), [[1, 1], [2, 2]]);
  assert.deepEqual(pickStone("three", picked, [1, 1], taken), [[2, 2]]);
  assert.deepEqual(pickStone("", [], [1, 1], taken), []);
});
