// The comment of the move shown in a replayed record, edited in place: what
// the player types is the node's comment at once, so it stays with that move
// when the player steps away and back, and goes out with the record's tree.

// Shows `node`'s comment in the box; the text being typed is left alone
// while the box holds the same node, so that a redraw never eats a keystroke.
export function showComment(box, node) {
  if (box.commentNode === node && document.activeElement === box) return;
  box.commentNode = node;
  // The default value too: it is what the box reads as its text.
  box.defaultValue = node.comment || "";
  box.value = node.comment || "";
}

// Keeps what is typed as the comment of the node the box shows.
export function editComments(box) {
  box.addEventListener("input", () => {
    if (box.commentNode) box.commentNode.comment = box.value;
  });
}
