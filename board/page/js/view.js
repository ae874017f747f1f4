// How the board is turned on the screen: one of the square's 8 symmetries,
// the player's choice kept in the browser. The record keeps its own points;
// only the drawing, the clicks and the names of points follow the view.

// A symmetry k (0..7) takes a point of the record to the screen: its bit 4
// swaps x and y, then bit 1 mirrors left to right and bit 2 top to bottom.
export function toView(k, x, y, size) {
  let [a, b] = k & 4 ? [y, x] : [x, y];
  if (k & 1) a = size - 1 - a;
  if (k & 2) b = size - 1 - b;
  return [a, b];
}
// The record's point drawn at (x, y) on the screen under symmetry k.
export function fromView(k, x, y, size) {
  const a = k & 1 ? size - 1 - x : x, b = k & 2 ? size - 1 - y : y;
  return k & 4 ? [b, a] : [a, b];
}
// The symmetry that does `then` after `first`. A point off every axis of a
// 4 x 4 board has 8 different images, one per symmetry, which tell them apart.
export function compose(then, first) {
  const [x, y] = toView(then, ...toView(first, 0, 1, 4), 4);
  for (let k = 0; k < 8; ++k) {
    const [a, b] = toView(k, 0, 1, 4);
    if (a === x && b === y) return k;
  }
  return 0;
}
// The turns the page offers: a quarter turn clockwise, a mirror left to right.
export const ROTATE = 5;
export const FLIP = 1;

let current = 0;
export function viewSymmetry() {
  return current;
}
export function setViewSymmetry(k) {
  current = Number.isInteger(k) && k >= 0 && k < 8 ? k : 0;
}
// The point of the record shown at (x, y) of the screen and back, in the view now.
export function shownAt(x, y, size) {
  return toView(current, x, y, size);
}
export function recordAt(x, y, size) {
  return fromView(current, x, y, size);
}

// The page's view buttons: a quarter turn, a mirror, and back to the board
// as recorded. The choice is kept in the browser; `changed` redraws.
export function wireViewControls(changed) {
  try {
    setViewSymmetry(+localStorage.getItem("boardView"));
  } catch (e) {
    /* no storage: the board as recorded */
  }
  const choose = (k) => {
    setViewSymmetry(k);
    try {
      localStorage.setItem("boardView", String(current));
    } catch (e) {
      /* a page without storage keeps the view until it is reloaded */
    }
    document.getElementById("viewReset").disabled = current === 0;
    document.getElementById("board").dataset.view = current;
    changed();
  };
  document.getElementById("viewRotate").addEventListener("click", () => choose(compose(ROTATE, current)));
  document.getElementById("viewFlip").addEventListener("click", () => choose(compose(FLIP, current)));
  document.getElementById("viewReset").addEventListener("click", () => choose(0));
  document.getElementById("viewReset").disabled = current === 0;
  document.getElementById("board").dataset.view = current;
}
