// "Analyse this position" following the position shown: what is kept of
// each position's searches, and when the running search's own score shows.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as F from "../../../board/page/js/follow.js";

test("a position keeps its deepest finding; a search as deep or deeper replaces it", () => {
  const kept = new Map();
  const cases = [
    // finding for "a", the finding then kept for "a"
    [{ depth: 7, score: 40 }, { depth: 7, score: 40 }],
    [{ depth: 3, score: -5 }, { depth: 7, score: 40 }], // stopped early on a return visit
    [{ depth: 7, score: 35 }, { depth: 7, score: 35 }],
    [{ depth: 9, score: 9997, five: 2 }, { depth: 9, score: 9997, five: 2 }],
  ];
  for (const [found, after] of cases) {
    assert.deepEqual(F.keepFinding(kept, "a", found), after);
    assert.deepEqual(kept.get("a"), after);
  }
  F.keepFinding(kept, "b", { depth: 1, score: 0 });
  assert.deepEqual(kept.get("a"), { depth: 9, score: 9997, five: 2 }, "other positions keep their own");
});

test("the kept findings are bounded, the oldest going first", () => {
  const kept = new Map();
  for (let k = 0; k < 2500; ++k) F.keepFinding(kept, "p" + k, { depth: 1, score: k });
  assert.equal(kept.size, 2000);
  assert.ok(!kept.has("p0") && kept.has("p2499"));
});

test("the running search shows its own score once it is deeper than the kept finding", () => {
  const lines = ["1;5;(7,7);10", "2;-3;(7,8);20", "Nodes=10, Evaluation=4", "3;8;(6,6);40", "Er, no move"];
  assert.equal(F.liveDepth(lines), 3);
  assert.equal(F.liveDepth([]), 0);
  const cases = [[null, lines, true], [{ depth: 5 }, lines, false], [{ depth: 3 }, lines, false], [{ depth: 2 }, lines, true],
    [{ depth: 1 }, [], false]];
  for (const [kept, live, past] of cases) assert.equal(F.searchPast(kept, live), past, JSON.stringify(kept));
});
