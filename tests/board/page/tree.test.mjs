// The page's game tree, under Node's own test runner.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as T from "../../../board/page/js/tree.js";

const main = [[7, 7], [8, 8], [7, 8], [8, 7]];

test("moves tried after going back become branches, and forward follows the one chosen", () => {
  const tree = T.createTree(main);
  T.toDepth(tree, 2);
  T.play(tree, 9, 9); // a variation at move 3
  T.play(tree, 6, 6);
  assert.deepEqual(T.movesTo(tree.current), [[7, 7], [8, 8], [9, 9], [6, 6]]);
  assert.equal(T.isMainLine(tree.current), false);
  // Playing the main line's move again goes into it rather than adding a copy.
  T.toDepth(tree, 2);
  T.play(tree, 7, 8);
  assert.equal(tree.current.parent.children.length, 2);
  assert.equal(T.isMainLine(tree.current), true);
  // Back and forward return along the branch last shown.
  T.switchBranch(tree, 1);
  assert.deepEqual(tree.current.move, [9, 9]);
  T.back(tree);
  T.forward(tree);
  assert.deepEqual(tree.current.move, [9, 9]);
  assert.deepEqual(T.lineMoves(tree), [[7, 7], [8, 8], [9, 9], [6, 6]]);
  T.toStart(tree);
  assert.equal(tree.current, tree.root);
  T.toEnd(tree);
  assert.deepEqual(tree.current.move, [6, 6]);
  // The colours alternate from the root's side to move.
  assert.deepEqual(T.pathTo(tree.current).map((n) => n.colour), [1, 2, 1, 2]);
  assert.deepEqual(T.createTree([[1, 1]], 2).root.children[0].colour, 2);
});

test("up and down switch between branches at the nearest fork and keep the depth", () => {
  const tree = T.createTree(main);
  T.toDepth(tree, 1);
  T.play(tree, 3, 3); // a second move 2
  T.play(tree, 4, 4);
  T.play(tree, 5, 5);
  // From move 4 of the main line, down goes to the branch at move 2 and on to move 4 of it.
  T.goTo(tree, T.pathTo(T.endOf(tree.root.children[0].children[0]))[3]);
  tree.root.children[0].chosen = 0;
  assert.equal(T.switchBranch(tree, 1), true);
  assert.deepEqual(T.movesTo(tree.current), [[7, 7], [3, 3], [4, 4], [5, 5]]);
  assert.equal(T.switchBranch(tree, 1), false);
  assert.equal(T.switchBranch(tree, -1), true);
  assert.deepEqual(T.movesTo(tree.current), main);
  assert.deepEqual(T.branchesHere(tree), []);
  T.toDepth(tree, 2);
  assert.deepEqual(T.branchesHere(tree).map((b) => [b.move, b.shown]), [[[8, 8], true], [[3, 3], false]]);
});

test("a branch is promoted to the main line or deleted", () => {
  const tree = T.createTree(main);
  T.toDepth(tree, 2);
  T.play(tree, 9, 9);
  const branch = T.play(tree, 6, 6);
  T.promote(tree, branch);
  assert.equal(T.isMainLine(branch), true);
  let n = tree.root;
  const mainLine = [];
  while (n.children.length) mainLine.push((n = n.children[0]).move);
  assert.deepEqual(mainLine, [[7, 7], [8, 8], [9, 9], [6, 6]]);
  // Deleting the branch shown shows its parent; the old main line is the only one left.
  T.goTo(tree, branch.parent);
  T.deleteBranch(tree, branch.parent);
  assert.deepEqual(T.movesTo(tree.current), [[7, 7], [8, 8]]);
  assert.deepEqual(T.lineMoves(tree), main);
  assert.equal(T.deleteBranch(tree, tree.root), false);
});

test("a tree goes to plain data and back unchanged", () => {
  const tree = T.createTree(main);
  tree.root.comment = "root";
  T.toDepth(tree, 1);
  T.play(tree, 2, 2).comment = "tried";
  const data = T.toData(tree.root);
  assert.deepEqual(T.toData(T.fromData(JSON.parse(JSON.stringify(data))).root), data);
  assert.equal(data.children[0].children[1].comment, "tried");
});

test("a deleted branch is put back where it was, with its branches, comments and the move shown", () => {
  // Main line h8 j9 g7 k10; at move 3 a variation c3 with a comment and a sub-branch.
  const build = () => {
    const tree = T.createTree(main);
    T.toDepth(tree, 2);
    const variation = T.play(tree, 2, 2);
    variation.comment = "tried";
    T.play(tree, 3, 3).comment = "answer";
    T.back(tree);
    T.play(tree, 4, 4);
    return { tree, variation, mainMove: tree.root.children[0].children[0].children[0] };
  };
  const cases = [
    { name: "the variation, shown inside it", pick: (t) => t.variation, shown: (t) => t.variation.children[1] },
    { name: "the main line's move at the fork, shown before it", pick: (t) => t.mainMove, shown: (t) => t.tree.root.children[0] },
    { name: "the main line from the first move, shown at its end", pick: (t) => t.tree.root.children[0], shown: (t) => T.endOf(t.mainMove) },
  ];
  for (const c of cases) {
    const t = build();
    T.goTo(t.tree, c.shown(t));
    const before = { data: T.toData(t.tree.root), shown: T.movesTo(t.tree.current), line: T.lineMoves(t.tree) };
    const deleted = T.deleteBranch(t.tree, c.pick(t));
    assert.notDeepEqual(T.toData(t.tree.root), before.data, c.name);
    assert.equal(T.restoreBranch(t.tree, deleted), true, c.name);
    assert.deepEqual(T.toData(t.tree.root), before.data, c.name);
    assert.deepEqual([T.movesTo(t.tree.current), T.lineMoves(t.tree)], [before.shown, before.line], c.name);
    // Its nodes are the tree's again: their parents lead to the root.
    assert.equal(T.pathTo(T.endOf(c.pick(t)))[0].parent, t.tree.root, c.name);
  }
});

test("a deleted branch is not put back over the same move played again, nor under a fork deleted since", () => {
  const tree = T.createTree(main);
  const third = tree.root.children[0].children[0].children[0];
  const deleted = T.deleteBranch(tree, third);
  T.toDepth(tree, 2);
  T.play(tree, 7, 8); // the same third move, played anew
  assert.equal(T.restoreBranch(tree, deleted), false);
  assert.deepEqual(T.lineMoves(tree), main.slice(0, 3));
  const again = T.deleteBranch(tree, tree.current);
  T.deleteBranch(tree, tree.root.children[0]);
  assert.equal(T.restoreBranch(tree, again), false);
  assert.deepEqual(tree.root.children, []);
});
