// Marks the player puts on a replayed position.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as T from "../../../board/page/js/tree.js";
import { toggleMark, nextLabel, markNode } from "../../../board/page/js/mark-edit.js";

test("a click puts a mark, the same mark again takes it away, another kind takes its place", () => {
  const tri = { kind: "TR", x: 1, y: 1 }, a = { kind: "LB", x: 2, y: 2, text: "A" };
  const cases = [
    ["on a free point", [tri], ["SQ", 3, 3], [tri, { kind: "SQ", x: 3, y: 3 }]],
    ["the same kind again", [tri, a], ["TR", 1, 1], [a]],
    ["another kind there", [tri, a], ["MA", 2, 2], [tri, { kind: "MA", x: 2, y: 2 }]],
    ["a label after A", [a], ["LB", 0, 0], [a, { kind: "LB", x: 0, y: 0, text: "B" }]],
    ["a label again", [a], ["LB", 2, 2], []],
    ["a label over a triangle", [tri, a], ["LB", 1, 1], [a, { kind: "LB", x: 1, y: 1, text: "B" }]],
  ];
  for (const [name, marks, [kind, x, y], after] of cases) assert.deepEqual(toggleMark(marks, kind, x, y), after, name);
});

test("labels take the first free letter, then numbers", () => {
  const labels = (texts) => texts.map((text, k) => ({ kind: "LB", x: k, y: 0, text }));
  assert.equal(nextLabel([]), "A");
  assert.equal(nextLabel(labels(["A", "C"]).concat([{ kind: "TR", x: 5, y: 5 }])), "B");
  assert.equal(nextLabel(labels([..."ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1"])), "2");
});

test("only marks the player edited go out with the tree, as they are now", () => {
  const tree = T.fromData({ marks: [{ kind: "CR", x: 4, y: 4 }], children: [{ move: [7, 7], properties: [["TR", ["aa"]]],
    marks: [{ kind: "TR", x: 0, y: 0 }], children: [{ move: [8, 8] }] }] });
  assert.deepEqual(T.toData(tree.root).marks, undefined);
  const [first] = tree.root.children;
  markNode(first, "TR", 0, 0); // the record's own triangle taken away
  markNode(first.children[0], "LB", 3, 3);
  markNode(tree.root, "MA", 4, 4);
  const data = T.toData(tree.root);
  assert.deepEqual(data.marks, [{ kind: "MA", x: 4, y: 4 }]);
  assert.deepEqual(data.children[0].marks, []);
  assert.deepEqual(data.children[0].properties, [["TR", ["aa"]]]); // the server replaces them
  assert.deepEqual(data.children[0].children[0].marks, [{ kind: "LB", x: 3, y: 3, text: "A" }]);
});
