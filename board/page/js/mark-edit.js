// Marks the player puts on the position shown in a replayed record: labels
// (A, B, C ...), triangles, squares, circles and crosses, as a record's own
// marks are drawn. A node's marks are {kind, x, y, text}; once edited they go
// to the server with the tree, which writes them into the record.

export const MARK_KINDS = ["LB", "TR", "SQ", "CR", "MA"];

// The first capital letter no label of `marks` shows yet, then numbers.
export function nextLabel(marks) {
  const used = new Set(marks.filter((m) => m.kind === "LB").map((m) => m.text));
  for (let k = 0; k < 26; ++k) if (!used.has(String.fromCharCode(65 + k))) return String.fromCharCode(65 + k);
  for (let n = 1; ; ++n) if (!used.has(String(n))) return String(n);
}

// The marks with a mark of `kind` at (x, y) put there, or taken away when
// that point already shows one of that kind; one mark a point, so another
// kind there gives way. Labels take the next free letter.
export function toggleMark(marks, kind, x, y) {
  const here = marks.find((m) => m.x === x && m.y === y);
  const others = marks.filter((m) => m !== here);
  if (here && here.kind === kind) return others;
  return others.concat(kind === "LB" ? [{ kind, x, y, text: nextLabel(others) }] : [{ kind, x, y }]);
}

// Puts or takes away a mark on `node` (the root too): its marks are then the
// player's, to be saved with the tree.
export function markNode(node, kind, x, y) {
  node.marks = toggleMark(node.marks || [], kind, x, y);
  node.marksEdited = true;
}
