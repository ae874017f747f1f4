// The board turned or mirrored on the screen: the 8 symmetries of the square
// and how points map between the record and the view.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as V from "../../../board/page/js/view.js";
import * as N from "../../../board/page/js/notation.js";

test("each of the 8 views is a different one-to-one map of the board, undone by its inverse", () => {
  for (const size of [5, 6, 15, 20]) {
    const images = new Set();
    for (let k = 0; k < 8; ++k) {
      const seen = new Set();
      for (let x = 0; x < size; ++x) for (let y = 0; y < size; ++y) {
        const [a, b] = V.toView(k, x, y, size);
        assert.ok(a >= 0 && b >= 0 && a < size && b < size, `view ${k} keeps ${x},${y} on the ${size} board`);
        seen.add(a + "," + b);
        assert.deepEqual(V.fromView(k, a, b, size), [x, y], `view ${k} round trip of ${x},${y} on ${size}`);
      }
      assert.equal(seen.size, size * size, `view ${k} on ${size} takes every point once`);
      images.add(JSON.stringify(V.toView(k, 1, 0, size)) + JSON.stringify(V.toView(k, 0, 2, size)));
    }
    assert.equal(images.size, 8, `the 8 views of the ${size} board differ`);
  }
});

test("the page's turns: a quarter turn clockwise, a mirror, and how they add up", () => {
  // On 15 x 15: the lower left corner (0, 14) and a point near the top (3, 1).
  const cases = [
    // view, where (0, 14) shows, where (3, 1) shows
    [0, [0, 14], [3, 1]],
    [V.ROTATE, [0, 0], [13, 3]], // clockwise: the lower left goes to the upper left
    [V.FLIP, [14, 14], [11, 1]],
    [V.compose(V.ROTATE, V.ROTATE), [14, 0], [11, 13]],
  ];
  for (const [k, corner, near] of cases) {
    assert.deepEqual(V.toView(k, 0, 14, 15), corner, `view ${k}`);
    assert.deepEqual(V.toView(k, 3, 1, 15), near, `view ${k}`);
  }
  let k = 0;
  for (let turn = 1; turn <= 4; ++turn) {
    k = V.compose(V.ROTATE, k);
    assert.equal(k === 0, turn === 4, `${turn} quarter turns`);
  }
  assert.equal(V.compose(V.FLIP, V.FLIP), 0);
  // Every view is reached by turns and mirrors, and each has an inverse.
  const reached = new Set([0]);
  for (const a of [0, V.FLIP]) for (let r = 0, t = a; r < 4; ++r, t = V.compose(V.ROTATE, t)) reached.add(t);
  assert.equal(reached.size, 8);
  for (let a = 0; a < 8; ++a) assert.ok([...Array(8).keys()].some((b) => V.compose(b, a) === 0), `view ${a} undone`);
});

test("points are named as the view shows them, and the view now maps clicks back", () => {
  N.setRowsFromBottom(true);
  try {
    V.setViewSymmetry(V.ROTATE);
    // The record's a1 is drawn at the upper left after a quarter turn: it reads a15.
    assert.equal(N.pointName(0, 14, 15), "a15");
    assert.deepEqual(V.recordAt(0, 0, 15), [0, 14]);
    V.setViewSymmetry(V.FLIP);
    assert.equal(N.pointName(0, 14, 15), "o1");
    for (const junk of [8, -1, 2.5, NaN]) {
      V.setViewSymmetry(junk);
      assert.equal(V.viewSymmetry(), 0, `${junk} is no view`);
    }
  } finally {
    V.setViewSymmetry(0);
  }
  assert.equal(N.pointName(0, 14, 15), "a1");
});
