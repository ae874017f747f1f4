// What the analysis graph plots. The engine's score of a position is searched
// for the side to move, and its evaluation counts the move in hand: turned to
// Black's view, positions with Black to move read higher than those with
// White to move by a steady margin, so that the raw scores of a quiet game
// see-saw by 10 to 25 points from move to move. The graph takes that margin,
// measured on the game itself, out of every score: quiet play draws a flat
// line, and a mistake still moves it by the whole of what it lost.
import { decided, squeeze } from "./notation.js";

// The side-to-move margin of an analysed game: half the median of the steps
// between neighbouring positions, each counted towards the side to move, over
// the pairs of positions searched with scores not decided; 0 with fewer than
// four such pairs. The median ignores the few moves that really change the
// game. findings[k] is the finding of the position after k moves, Black's
// view; Black is to move after an even number of moves.
export function sideToMoveMargin(findings, from = 0) {
  const steps = [];
  for (let k = from + 1; k < findings.length; ++k) {
    const a = findings[k - 1], b = findings[k];
    if (!a || !b || !a.searched || !b.searched || a.score === null || b.score === null || decided(a.score) ||
      decided(b.score))
      continue;
    steps.push(k % 2 === 0 ? b.score - a.score : a.score - b.score);
  }
  if (steps.length < 4) return 0;
  steps.sort((x, y) => x - y);
  const mid = steps.length >> 1;
  const median = steps.length % 2 ? steps[mid] : (steps[mid - 1] + steps[mid]) / 2;
  return Math.max(-60, Math.min(60, median / 2));
}

// The graph's value of each position from `from` on, -1..1 from Black's side:
// the score less the margin of the side to move, squeezed; a decided score
// at the edge. Positions before `from` (set-up stones), positions not
// analysed and searches that gave no score are null.
export function graphValues(findings, from = 0) {
  const margin = sideToMoveMargin(findings, from);
  return findings.map((f, k) => {
    if (!f || k <= from || f.score === null || f.score === undefined) return null;
    if (decided(f.score)) return squeeze(f.score);
    return squeeze(f.score - (k % 2 === 0 ? margin : -margin));
  });
}
