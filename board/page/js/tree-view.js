// The move tree beside the board: the main line with its variations inline,
// as players write them ("12. h8 13. j9 (13. g7 14. f6) 14. k10"), each
// variation on a row of its own, one step further in, so that a long tree
// still reads from top to bottom.

// The rows of the tree below `root`: {depth, open, close, moves: [{node,
// number}]}. A variation's row opens a bracket; the row that ends it closes
// as many brackets as end there. A fork's first move stays on the line it
// continues; the other moves of the fork follow, each with its own row (and
// those of its own forks), and the line goes on after them on a new row.
// Moves are numbered from the first after the root.
export function treeRows(root) {
  const rows = [];
  const line = (first, number, depth, open) => {
    let row = { depth, open, close: 0, moves: [] };
    rows.push(row);
    let node = first;
    for (;; ++number) {
      row.moves.push({ node, number });
      const parent = node.parent;
      const forks = parent.children.length > 1 && parent.children[0] === node ? parent.children.slice(1) : [];
      for (const other of forks) line(other, number, depth + 1, true);
      if (!node.children.length) break;
      if (forks.length) {
        row = { depth, open: false, close: 0, moves: [] };
        rows.push(row);
      }
      node = node.children[0];
    }
    if (open) rows[rows.length - 1].close += 1;
  };
  if (root.children.length) line(root.children[0], 1, 0, false);
  return rows;
}

// The rows as text, one string a row: what the player reads, for a test or a copy.
export function rowsText(rows, name) {
  return rows.map((r) => (r.open ? "(" : "") + r.moves.map((m) => `${m.number}. ${name(m.node.move)}`).join(" ") +
    ")".repeat(r.close));
}

// Draws the tree into `box`: each move a button that goes there, the move
// shown marked; `name` gives a point's name.
export function renderTree(box, root, current, name, onClick) {
  box.innerHTML = "";
  for (const r of treeRows(root)) {
    const row = box.appendChild(document.createElement("div"));
    row.className = "treeRow";
    row.style.paddingLeft = r.depth * 1.2 + "em";
    if (r.open) row.appendChild(document.createTextNode("("));
    r.moves.forEach((m, k) => {
      const move = row.appendChild(document.createElement("button"));
      move.type = "button";
      move.className = "treeMove" + (m.node === current ? " current" : "") + (m.node.comment ? " commented" : "");
      move.dataset.number = m.number;
      move.textContent = `${m.number}. ${name(m.node.move)}`;
      if (m.node.comment) move.title = m.node.comment;
      move.addEventListener("click", () => onClick(m.node));
      if (k + 1 < r.moves.length) row.appendChild(document.createTextNode(" "));
    });
    if (r.close) row.appendChild(document.createTextNode(")".repeat(r.close)));
  }
  const shown = box.querySelector(".current");
  if (shown) {
    // Keeps the move shown in sight inside the tree's own scrolling box.
    const top = shown.offsetTop - box.offsetTop;
    if (top < box.scrollTop || top > box.scrollTop + box.clientHeight - shown.offsetHeight)
      box.scrollTop = Math.max(0, top - box.clientHeight / 2);
  }
}
