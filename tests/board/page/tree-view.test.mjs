// The layout of the move tree beside the board into rows.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as T from "../../../board/page/js/tree.js";
import { treeRows, rowsText } from "../../../board/page/js/tree-view.js";

const name = (m) => "abcdefghjklmnop"[m[0]] + (m[1] + 1);
const text = (tree) => rowsText(treeRows(tree.root), name);

// Plays `moves` from the move `depth` of the main line (0: the root).
function branch(tree, depth, moves) {
  T.toDepth(tree, depth);
  for (const [x, y] of moves) T.play(tree, x, y);
  T.toStart(tree);
}

test("the main line with its variations inline, each on a row of its own", () => {
  const main = [[7, 7], [8, 8], [6, 6], [9, 9]];
  const cases = [
    { name: "no variation", branches: [], rows: ["1. h8 2. j9 3. g7 4. k10"] },
    { name: "one variation in the middle", branches: [[2, [[5, 5], [4, 4]]]],
      rows: ["1. h8 2. j9 3. g7", "(3. f6 4. e5)", "4. k10"] },
    { name: "two at one fork, then one at the first move", branches: [[2, [[5, 5]]], [2, [[1, 1]]], [0, [[0, 0]]]],
      rows: ["1. h8", "(1. a1)", "2. j9 3. g7", "(3. f6)", "(3. b2)", "4. k10"] },
    { name: "a variation at the last move", branches: [[3, [[2, 2]]]], rows: ["1. h8 2. j9 3. g7 4. k10", "(4. c3)"] },
    // A variation's own variation nests one step further and closes first.
    { name: "nested, ending together", branches: [[2, [[5, 5], [4, 4]]], [2, [[5, 5], [3, 3]]]],
      rows: ["1. h8 2. j9 3. g7", "(3. f6 4. e5", "(4. d4))", "4. k10"] },
    { name: "nested, the variation going on", branches: [[2, [[5, 5], [4, 4], [0, 1]]], [2, [[5, 5], [3, 3]]]],
      rows: ["1. h8 2. j9 3. g7", "(3. f6 4. e5", "(4. d4)", "5. a2)", "4. k10"] },
  ];
  for (const c of cases) {
    const tree = T.createTree(main);
    for (const [depth, moves] of c.branches) branch(tree, depth, moves);
    assert.deepEqual(text(tree), c.rows, c.name);
  }
  assert.deepEqual(treeRows(T.createTree([]).root), []);
});

test("rows are indented by nesting and hold the tree's own nodes, numbered from the first move", () => {
  // White first; a variation at move 2 with its own variation at move 3, and one at move 3 of the main line.
  const tree = T.createTree([[7, 7], [8, 8], [6, 6]], 2);
  branch(tree, 1, [[5, 5], [4, 4]]);
  const [j9, f6] = tree.root.children[0].children;
  T.goTo(tree, j9);
  T.play(tree, 3, 3);
  T.goTo(tree, f6);
  T.play(tree, 2, 2);
  const rows = treeRows(tree.root);
  assert.deepEqual(rowsText(rows, name), ["1. h8 2. j9", "(2. f6 3. e5", "(3. c3))", "3. g7", "(3. d4)"]);
  assert.deepEqual(rows.map((r) => [r.depth, r.open, r.close]), [[0, false, 0], [1, true, 0], [2, true, 2], [0, false, 0], [1, true, 1]]);
  // Each entry is the node itself: a click on it goes there.
  const shown = rows.flatMap((r) => r.moves).find((m) => m.node === tree.current);
  assert.equal(`${shown.number}. ${name(shown.node.move)}`, "3. c3");
  assert.equal(shown.node.colour, 2); // White first: the third move is White's
  T.goTo(tree, rows[3].moves[0].node);
  assert.deepEqual(T.movesTo(tree.current), [[7, 7], [8, 8], [6, 6]]);
});
