// The game tree of a record or of moves tried while replaying: every node is
// a move (the root is the position before the first move), its children the
// moves tried after it, the first child the main line. A tree remembers the
// node shown and, at each node, the child last visited, so that going
// forward after going back returns along the same branch.

function makeNode(parent, move, colour) {
  return { parent, move, colour, children: [], chosen: 0, comment: "" };
}

// A tree over `moves` (the main line), black first unless the root says
// otherwise: `toMove` is the colour of the first move.
export function createTree(moves = [], toMove = 1) {
  const root = makeNode(null, null, 3 - toMove);
  const tree = { root, current: root };
  let node = root;
  for (const m of moves) node = addChild(node, m);
  return tree;
}

function addChild(node, move) {
  const child = makeNode(node, [move[0], move[1]], 3 - node.colour);
  node.children.push(child);
  return child;
}

function sameMove(a, b) {
  return a[0] === b[0] && a[1] === b[1];
}

// The nodes from the root's first move to `node`.
export function pathTo(node) {
  const path = [];
  for (let n = node; n.parent; n = n.parent) path.push(n);
  return path.reverse();
}
export function movesTo(node) {
  return pathTo(node).map((n) => n.move);
}
export function depthOf(node) {
  let d = 0;
  for (let n = node; n.parent; n = n.parent) ++d;
  return d;
}
// The last node of the line through `node`, following the children chosen.
export function endOf(node) {
  let n = node;
  while (n.children.length) n = n.children[Math.min(n.chosen, n.children.length - 1)];
  return n;
}
// The moves of the line shown: to the current node and on along the branch
// chosen after it.
export function lineMoves(tree) {
  return movesTo(endOf(tree.current));
}
export function isMainLine(node) {
  for (let n = node; n.parent; n = n.parent) if (n.parent.children[0] !== n) return false;
  return true;
}

function choose(node) {
  if (node.parent) node.parent.chosen = node.parent.children.indexOf(node);
}

// Shows `node` and makes the branches through it the ones followed.
export function goTo(tree, node) {
  for (let n = node; n.parent; n = n.parent) choose(n);
  tree.current = node;
  return node;
}

// Plays a move after the node shown: the child that is that move when one
// is, otherwise a new branch (a variation when the node already has a child).
export function play(tree, x, y) {
  const found = tree.current.children.find((c) => sameMove(c.move, [x, y]));
  return goTo(tree, found || addChild(tree.current, [x, y]));
}

export function forward(tree) {
  const n = tree.current;
  if (n.children.length) tree.current = n.children[Math.min(n.chosen, n.children.length - 1)];
  return tree.current;
}
export function back(tree) {
  if (tree.current.parent) tree.current = tree.current.parent;
  return tree.current;
}
export function toStart(tree) {
  tree.current = tree.root;
  return tree.current;
}
export function toEnd(tree) {
  tree.current = endOf(tree.current);
  return tree.current;
}
// Goes to the move `k` along the line shown (0: the root).
export function toDepth(tree, k) {
  const line = pathTo(endOf(tree.current));
  tree.current = k <= 0 ? tree.root : line[Math.min(k, line.length) - 1];
  return tree.current;
}

// Steps to the previous (-1) or next (+1) branch: the nearest node on the
// path to the current one, from it up, that has another sibling that way;
// the branch taken is shown at the same depth when it goes that far.
export function switchBranch(tree, direction) {
  const depth = depthOf(tree.current);
  for (let n = tree.current; n.parent; n = n.parent) {
    const siblings = n.parent.children;
    const k = siblings.indexOf(n) + direction;
    if (k < 0 || k >= siblings.length) continue;
    let target = siblings[k];
    goTo(tree, target);
    while (depthOf(target) < depth && target.children.length)
      target = target.children[Math.min(target.chosen, target.children.length - 1)];
    tree.current = target;
    return true;
  }
  return false;
}

// The variations at the node shown: its parent's children, the node's own
// marked, so that the player sees and chooses among them; none without a fork.
export function branchesHere(tree) {
  const n = tree.current;
  if (!n.parent || n.parent.children.length < 2) return [];
  return n.parent.children.map((c) => ({ node: c, move: c.move, shown: c === n }));
}

// Deletes the branch that begins at `node` (never the root); the node shown
// moves to its parent when it was inside that branch. Returns what
// restoreBranch needs to put it back, false for the root.
export function deleteBranch(tree, node) {
  if (!node.parent) return false;
  const parent = node.parent;
  let inside = false;
  for (let n = tree.current; n; n = n.parent) if (n === node) inside = true;
  const deleted = { node, parent, index: parent.children.indexOf(node), chosen: parent.chosen, current: tree.current };
  parent.children.splice(deleted.index, 1);
  parent.chosen = 0;
  if (inside) tree.current = parent;
  return deleted;
}

// Puts a deleted branch back where it was among its siblings, its own
// branches and comments with it, and shows again what was shown when it was
// deleted. Refused (false) once its fork has left the tree or the same move
// has been played there again, which the branch would then duplicate.
export function restoreBranch(tree, deleted) {
  const { node, parent } = deleted;
  // A deleted node keeps its parent: the fork is in the tree when each node
  // up to the root is still among its parent's children.
  let n = parent;
  while (n.parent && n.parent.children.includes(n)) n = n.parent;
  if (n !== tree.root || parent.children.some((c) => c === node || sameMove(c.move, node.move))) return false;
  parent.children.splice(Math.min(deleted.index, parent.children.length), 0, node);
  parent.chosen = deleted.chosen;
  goTo(tree, deleted.current);
  return true;
}

// Makes the line through `node` the main line: at every fork on its path
// the branch taken moves to the front.
export function promote(tree, node) {
  for (let n = node; n.parent; n = n.parent) {
    const siblings = n.parent.children;
    siblings.splice(siblings.indexOf(n), 1);
    siblings.unshift(n);
    n.parent.chosen = 0;
  }
  goTo(tree, tree.current);
}

// The tree as plain data for the server: {move, comment, properties, children},
// from the root; a record's other properties of a node are kept as they came.
export function toData(node) {
  const data = { children: node.children.map(toData) };
  if (node.move) data.move = node.move;
  if (node.comment) data.comment = node.comment;
  if (node.properties && node.properties.length) data.properties = node.properties;
  // Marks the player placed or took away replace the node's own on saving.
  if (node.marksEdited) data.marks = (node.marks || []).map((m) => Object.assign({}, m));
  return data;
}
// A tree from that data; `toMove` is the colour of the root's first move.
export function fromData(data, toMove = 1) {
  const tree = createTree([], toMove);
  tree.root.comment = data.comment || "";
  if (data.marks) tree.root.marks = data.marks;
  const fill = (node, children) => {
    for (const c of children || []) {
      const child = addChild(node, c.move);
      child.comment = c.comment || "";
      if (c.properties) child.properties = c.properties;
      // The record's marks (LB, TR, SQ, CR, MA) as the board read them; saved back as properties.
      if (c.marks) child.marks = c.marks;
      fill(child, c.children);
    }
  };
  fill(tree.root, data.children);
  return tree;
}
